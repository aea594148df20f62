// Reads a worksheet as the workbook writer reads it.
#include "sheetcells.h"

#include <gtest/gtest.h>

namespace darni::testing {

// Returns the value of the cell whose left edge is at the column, or an empty string when none is;
// if several cells start there, the last with a number or text wins, and any cell whose hasText
// flag disagrees with its text fails the test.
output::xls::XlsValue sheetCell(const output::xls::XlsSheetSource& sheet, int column, int row)
{
    output::xls::XlsValue value = QString();
    for (const output::xls::XlsSheetCell& cell : sheet.rowCells(row)) {
        if (cell.bounds.left != column)
            continue;
        const QString text = output::xls::textOf(cell);
        if (cell.number)
            value = *cell.number;
        else if (cell.text || cell.codePage)
            value = text;
        if (cell.hasText != !text.isEmpty())
            ADD_FAILURE() << "a cell's hasText disagrees with its text at " << column << ',' << row;
    }
    return value;
}

} // namespace darni::testing
