// The page as a CSV file for a Russian spreadsheet program: the sixteen columns and headers of the
// Excel export, ";" between values, numbers with a decimal comma, dates as the grid shows them, blanks
// empty, UTF-8 with a byte order mark, so that a double click opens it in columns with numbers as
// numbers (Russian Excel and LibreOffice both take ";" and "," so).
#pragma once

#include "table/recordkind.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace darni::table {
class RecordView;
}

namespace darni::output {

// The file's bytes, byte order mark first, handed out a piece at a time, in order.
void writePageCsv(const table::RecordView& page, table::RecordKind kind,
                  const std::function<void(const QByteArray&)>& take);
// The whole file's bytes, byte order mark first.
QByteArray pageCsv(const table::RecordView& page, table::RecordKind kind = table::RecordKind::Ultrasonic);
// pageCsv() written to the file, which is replaced whole or not at all. Throws files::FileError.
void exportToCsv(const table::RecordView& page, const QString& path,
                 table::RecordKind kind = table::RecordKind::Ultrasonic);

} // namespace darni::output
