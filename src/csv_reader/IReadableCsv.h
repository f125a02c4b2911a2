#pragma once
// What a CSV file is read into.
//
// A header-keyed CSV text is read row by row: the reader splits each data row
// and hands it to a receiver as a CsvRow, a read-only dictionary from column
// name to cell text. The same CsvRow object is passed for every row of one
// read and overwritten by the next row, and its cells point into the text
// being read: a receiver copies what it keeps during Read.
//
// Looking a column up costs a comparison per header column; a header never
// has more than a handful. When two columns carry the same name the later
// one's cell is the one seen.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace oboro {

class CsvReader;

class CsvRow {
public:
    // The header's column names, in file order, exactly as written.
    std::span<const std::string> Columns() const { return _columns; }

    // The cell of `column`, or nullptr when the header has no such column.
    const std::string_view* Find(std::string_view column) const;
    // The position of `column` in the header (the later of two equal
    // names), or -1; and the cell at a position. A receiver that reads many
    // rows can look its columns up once per HeaderSerial.
    int ColumnIndex(std::string_view column) const;
    std::string_view Cell(int index) const { return _cells[static_cast<std::size_t>(index)]; }
    // Different for every read, the same for all rows of one read.
    unsigned long long HeaderSerial() const { return _headerSerial; }
    // The cell of `column`; throws std::out_of_range naming the column and
    // the row's place in the file when the header has no such column.
    std::string_view At(std::string_view column) const;

    // The file being read and the 1-based line number of this row in it.
    std::string_view Path() const { return _path; }
    int LineNumber() const { return _lineNumber; }
    // "Path:LineNumber", for error messages.
    std::string Location() const;

private:
    friend class CsvReader;
    std::vector<std::string> _columns;
    // One cell per column; views into the text being read.
    std::vector<std::string_view> _cells;
    std::string_view _path;
    int _lineNumber = 0;
    unsigned long long _headerSerial = 0;
};

class IReadableCsv {
public:
    // Called once per data row, in file order.
    virtual void Read(const CsvRow& lineData) = 0;
    // Called once before the first row with an upper bound of the number of
    // rows to come, so that a receiver can make room at once.
    virtual void ExpectRows(std::size_t count) { (void)count; }

protected:
    ~IReadableCsv() = default;
};

}  // namespace oboro
