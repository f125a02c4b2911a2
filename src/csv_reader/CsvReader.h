#pragma once
// The CSV reader of the chapter scripts and other header-keyed tables.
//
// Format: the first line names the columns, separated by ','. Every later
// line is a comment (its first character is '#') or a data row. A data row is
// split on every ','; there is no quoting and no escape, so a cell never
// holds a comma and a double quote is an ordinary character. Piece i is the
// cell of header column i; pieces beyond the header are ignored. Lines end
// at LF, CR or CR LF (TextLines.h).
//
// Errors, all thrown to the caller; rows read before an error have already
// reached the receiver:
// - no text resource at the path: std::invalid_argument,
//   path + "にCSVファイルは存在しません";
// - an empty text: std::runtime_error,
//   path + "にあるCSVファイルの先頭にはKeyを記述してください";
// - a row with fewer cells than the header has columns: std::out_of_range
//   naming the file, the line and both counts, before the row reaches the
//   receiver;
// - an empty data line: std::runtime_error naming the file and the line;
// - whatever the receiver throws, unchanged.
//
// Reading makes no allocation per row or per cell: the lines and cells are
// views into the text, and one CsvRow is reused for every row.

#include <string_view>

#include "csv_reader/IReadableCsv.h"

namespace engine {
class ResourceRoot;
}

namespace oboro {

class CsvReader {
public:
    explicit CsvReader(const engine::ResourceRoot& resources)
        : _resources(resources)
    {
    }

    // Reads the text resource at `path` ("NovelData/Chapter0") into `output`.
    void Read(std::string_view path, IReadableCsv& output) const;

    // Reads a text already in memory; `path` names it in error messages. A
    // leading UTF-8 byte-order mark is skipped.
    static void ReadText(std::string_view path, std::string_view text, IReadableCsv& output);

private:
    const engine::ResourceRoot& _resources;
};

}  // namespace oboro
