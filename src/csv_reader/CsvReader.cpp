/*
 * Splits CSV text into rows and hands them to a receiver one at a time, in file order. Read loads
 * the resource and keeps its text alive while ReadText walks through it. The column names are
 * copied once from the header, but the cells are views, and the same CsvRow is refilled for the
 * next line. A receiver must therefore copy what it wants to keep before it returns.
 */
#include "csv_reader/CsvReader.h"

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "csv_reader/TextLines.h"
#include "engine/storage/ResourceRoot.h"

namespace oboro {
namespace {

// An upper bound of the lines after the header: one per LF or CR.
std::size_t CountLineEnds(std::string_view text)
{
    // CR LF counts as two, and the header's own line end and comment lines count as well, so the
    // result may exceed the number of rows but does not fall below it.
    std::size_t count = 0;
    for (char c : text) {
        count += (c == '\n') | (c == '\r');
    }
    return count;
}

}  // namespace

int CsvRow::ColumnIndex(std::string_view column) const
{
    // From the back, so that the later of two equal names wins.
    for (std::size_t i = _columns.size(); i-- > 0;) {
        if (_columns[i] == column) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The pointer leads into the row's own cell array, which the next line overwrites. Use it when a
// column may be absent; At throws instead.
const std::string_view* CsvRow::Find(std::string_view column) const
{
    int index = ColumnIndex(column);
    return index < 0 ? nullptr : &_cells[static_cast<std::size_t>(index)];
}

std::string_view CsvRow::At(std::string_view column) const
{
    if (const std::string_view* cell = Find(column)) {
        return *cell;
    }
    throw std::out_of_range(Location() + ": the header has no column \"" + std::string(column) + "\"");
}

std::string CsvRow::Location() const { return std::string(_path) + ":" + std::to_string(_lineNumber); }

void CsvReader::Read(std::string_view path, IReadableCsv& output) const
{
    std::optional<std::string> text = _resources.TryReadText(path);
    if (!text) {
        throw std::invalid_argument(std::string(path) + "にCSVファイルは存在しません");
    }
    ReadText(path, *text, output);
}

void CsvReader::ReadText(std::string_view path, std::string_view text, IReadableCsv& output)
{
    constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    // Left in place, the mark would become part of the first column name, and a lookup of "ID"
    // would fail.
    if (text.starts_with(ByteOrderMark)) {
        text.remove_prefix(ByteOrderMark.size());
    }
    TextLines lines(text);
    std::string_view line;
    if (!lines.Next(line)) {
        throw std::runtime_error(std::string(path) + "にあるCSVファイルの先頭にはKeyを記述してください");
    }

    static unsigned long long nextSerial = 0;
    CsvRow row;
    row._path = path;
    // Every call takes a new number, starting at 1, even when it reads the same text again.
    row._headerSerial = ++nextSerial;
    // Stores at least one column, even if its name is empty, so columnCount is never 0 below.
    for (std::size_t start = 0;;) {
        std::size_t comma = line.find(',', start);
        row._columns.emplace_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    const std::size_t columnCount = row._columns.size();
    row._cells.assign(columnCount, std::string_view());
    output.ExpectRows(CountLineEnds(text));

    while (lines.Next(line)) {
        // Set before the checks, because Location() puts this number into their messages.
        row._lineNumber = lines.LineNumber();
        if (line.empty()) {
            throw std::runtime_error(row.Location() + ": empty line; every line after the header must be a row or a "
                                                      "comment starting with '#'");
        }
        if (line.front() == '#') {
            continue;
        }
        const char* cursor = line.data();
        const char* end = line.data() + line.size();
        std::size_t count = 0;
        // Stops at the header's width: under "A,B", the row "1,2,3,4" is not searched beyond its
        // second comma. After a closing comma the cursor equals end, so the search covers no bytes
        // and the last cell is empty.
        while (count < columnCount) {
            const char* comma = static_cast<const char*>(std::memchr(cursor, ',', static_cast<std::size_t>(end - cursor)));
            const char* cellEnd = comma ? comma : end;
            row._cells[count++] = std::string_view(cursor, static_cast<std::size_t>(cellEnd - cursor));
            if (!comma) {
                break;
            }
            cursor = comma + 1;
        }
        // Beyond count, the cells still hold views from the previous row, so a short row must not
        // reach the receiver.
        if (count < columnCount) {
            throw std::out_of_range(row.Location() + ": the row has " + std::to_string(count) +
                                    " cells but the header names " + std::to_string(columnCount) + " columns");
        }
        output.Read(row);
    }
}

}  // namespace oboro
