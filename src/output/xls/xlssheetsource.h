// A worksheet as the writer reads it, row by row: a model kept in memory (XlsWorksheet) or cells made
// as they are asked for (a table page, which then never exists as a sheet of its own).
#pragma once

#include "xlspagesetup.h"
#include "xlsrange.h"

#include <QString>

#include <array>
#include <map>
#include <optional>
#include <span>
#include <string_view>

namespace darni::output::xls {

// The character of each byte of an 8-bit code page.
using XlsCodePage = std::array<char16_t, 256>;

// One range of cells as the writer writes it.
struct XlsSheetCell
{
    XlsBounds bounds;
    const QString* text;          // for a text value; valid while the cell is visited
    std::optional<double> number; // for a number value
    const XlsCellStyle* style;    // the same object for every cell of the same style, for as long as the sheet lives
    bool hasText = false;         // a text that is not empty; told when the visit is for texts
    // A text value may come instead as the bytes of an 8-bit code page, valid while the cell is
    // visited, with `text` null: the writer converts them straight into the file, which spares a
    // source whose texts are stored that way a string of its own for every text.
    std::string_view codePageBytes;
    const XlsCodePage* codePage = nullptr;
};

// The cell's text, however the source gave it; empty for a number or a blank.
inline QString textOf(const XlsSheetCell& cell)
{
    if (cell.text)
        return *cell.text;
    QString text(static_cast<qsizetype>(cell.codePage ? cell.codePageBytes.size() : 0), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar((*cell.codePage)[static_cast<unsigned char>(cell.codePageBytes[static_cast<std::size_t>(i)])]);
    return text;
}

// What a visit needs of the cells' values, so that a source that reads them from elsewhere reads no
// more than that: every value; the texts alone (a number cell may then come without its number); the
// numbers alone (a text cell may then come without its text, `hasText` unset); or no value at all,
// only the cells' places and styles. Every visit goes over the same ranges in the same order.
enum class XlsValueUse { Whole, Texts, Numbers, StyleOnly };

class XlsSheetSource
{
public:
    virtual ~XlsSheetSource() = default;

    virtual QString name() const = 0;
    // The used area; all −1 while the sheet is empty.
    virtual XlsBounds usedArea() const = 0;
    bool isEmpty() const { return usedArea().top < 0; }
    // Widths in characters of the workbook's default font, by column.
    virtual const std::map<int, double>& columnWidths() const = 0;
    virtual const XlsPageSetup& pageSetup() const = 0;
    // The first column of the ranges whose top row is this one and the column after the last; 0, 0 for
    // a row without ranges.
    virtual std::pair<int, int> columnSpan(int row) const = 0;
    // Those ranges in writing order: by left column, ranges of equal left column as they were made.
    // The cells, and the texts they point to, stay valid until the sheet is asked for another row; a
    // row at a time rather than a call per cell, as a sheet may have a million cells and is read twice.
    virtual std::span<const XlsSheetCell> rowCells(int row, XlsValueUse use = XlsValueUse::Whole) const = 0;
};

} // namespace darni::output::xls
