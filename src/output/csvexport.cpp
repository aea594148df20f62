// The page as a CSV file for a Russian spreadsheet program.
#include "csvexport.h"

#include "excelexport.h"

#include "dbase/cp1251.h"
#include "files/atomicfile.h"
#include "table/numbertext.h"
#include "table/recordview.h"

#include <QStringList>

#include <functional>

namespace darni::output {

namespace {

const QByteArray kByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");
const QString kSeparator = QStringLiteral(";");
const QString kLineEnd = QStringLiteral("\r\n");
constexpr QChar kDecimalComma = u',';
// The export is written in pieces of about this size.
constexpr qsizetype kPieceBytes = 256 * 1024;

QString quoted(const QString& value)
{
    if (!value.contains(kSeparator) && !value.contains(u'"') && !value.contains(u'\n') && !value.contains(u'\r'))
        return value;
    QString escaped = value;
    escaped.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

QString valueText(const table::RecordView& page, int row, const ExportColumn& c)
{
    if (c.cell == ExportCell::Text)
        return dbase::cp1251::toUnicode(page.text(row, c.field));
    if (page.isNull(row, c.field))
        return {};
    if (c.cell == ExportCell::Integer)
        return QString::number(page.integer(row, c.field));
    return table::numberText(page.real(row, c.field), kDecimalComma);
}

} // namespace

void writePageCsv(const table::RecordView& page, table::RecordKind kind,
                  const std::function<void(const QByteArray&)>& take)
{
    const auto columns = exportColumns(kind);
    QStringList line;
    for (const ExportColumn& c : columns)
        line << quoted(QString::fromUtf16(c.header));
    // The rows go out a piece at a time through one buffer, so the memory a page takes does not grow
    // with its rows.
    QByteArray piece = kByteOrderMark + (line.join(kSeparator) + kLineEnd).toUtf8();
    for (int row = 0; row < page.size(); ++row) {
        line.clear();
        for (const ExportColumn& c : columns)
            line << quoted(valueText(page, row, c));
        piece += (line.join(kSeparator) + kLineEnd).toUtf8();
        if (piece.size() >= kPieceBytes) {
            take(piece);
            piece.resize(0);
        }
    }
    if (!piece.isEmpty())
        take(piece);
}

QByteArray pageCsv(const table::RecordView& page, table::RecordKind kind)
{
    QByteArray all;
    writePageCsv(page, kind, [&all](const QByteArray& piece) { all += piece; });
    return all;
}

void exportToCsv(const table::RecordView& page, const QString& path, table::RecordKind kind)
{
    files::AtomicFile file(path);
    writePageCsv(page, kind, [&file](const QByteArray& piece) { file.write(piece); });
    file.commit();
}

} // namespace darni::output
