// A zipped package (an .xlsx workbook) read back after a library wrote it: every part is there whole,
// its bytes inflate to the size and CRC-32 the directory states, and every XML part ends with the
// closing tag of its root element. A library that writes its parts through temporary files without
// checking them (libxlsxwriter does) leaves a part cut short on a full disk and still reports success;
// this is where that is caught.
#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>

namespace darni::output {

// Rows a worksheet part must hold, by the part's name in the package ("xl/worksheets/sheet1.xml"): a
// part the library cut short mid-way (a write that failed, and later ones that did not) still ends
// well, but has lost rows.
using RowsByPart = std::map<QByteArray, qsizetype>;

// What is wrong with the package in this file, in Russian ("часть xl/worksheets/sheet1.xml записана
// не полностью"); nothing when every part is whole.
std::optional<QString> zipPackageProblem(const QString& path, const RowsByPart& rows = {});

} // namespace darni::output
