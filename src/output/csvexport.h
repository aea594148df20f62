// The page as CSV, in one of two dialects. For a Russian spreadsheet program ("Экспорт в CSV"): the
// sixteen columns and headers of the Excel export, ";" between values, numbers with a decimal comma,
// dates as the grid shows them, blanks empty, CRLF, UTF-8 with a byte order mark, so that a double
// click opens it in columns with numbers as numbers (Russian Excel and LibreOffice both take ";" and
// "," so). For scripts (darni-cli dump): the 37 fields under their stored names, "," between values,
// numbers as the table stores them with ".", text as the user reads it, LF, UTF-8 without a mark.
#pragma once

#include "table/recordkind.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace darni::table {
class RecordView;
}

namespace darni::output {

enum class CsvDialect { RussianSpreadsheet, StoredFields };

// The file's bytes, handed out in pieces of a fixed size, in order: the memory a page takes does not
// grow with its rows.
void writePageCsv(const table::RecordView& page, table::RecordKind kind, CsvDialect dialect,
                  const std::function<void(const QByteArray&)>& take);
// The whole file's bytes for a Russian spreadsheet program, byte order mark first.
QByteArray pageCsv(const table::RecordView& page, table::RecordKind kind = table::RecordKind::Ultrasonic);
// pageCsv() written to the file, which is replaced whole or not at all. Throws files::FileError.
void exportToCsv(const table::RecordView& page, const QString& path,
                 table::RecordKind kind = table::RecordKind::Ultrasonic);

} // namespace darni::output
