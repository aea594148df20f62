// The rows of a table's page as CSV.
#include "pagecsv.h"

#include "dbase/cp1251.h"
#include "table/recordview.h"

#include <QStringList>

namespace darni::cli {

using namespace darni::table;
namespace dbase = darni::dbase;

namespace {
const QString kSeparator = QStringLiteral(",");

// Leaves the value as it is unless it holds a comma, a double quote, a line feed or a carriage
// return; then each quote is doubled and the whole is wrapped in quotes, so a"b,c becomes
// "a""b,c".
QString quoted(const QString& value)
{
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\n')) &&
        !value.contains(QLatin1Char('\r')))
        return value;
    QString escaped = value;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}
} // namespace

void writePageCsv(const RecordView& rows, QTextStream& out)
{
    QStringList names;
    // The header holds the field names in kMeasurementFields order, every data line below uses the
    // same order, and an empty view gives the header alone.
    for (const auto& entry : kMeasurementFields)
        names << QString::fromLatin1(entry.name.data(), static_cast<qsizetype>(entry.name.size()));
    out << names.join(kSeparator) << '\n';
    for (int row = 0; row < rows.size(); ++row) {
        QStringList values;
        for (const auto& entry : kMeasurementFields) {
            const QByteArray stored = rows.text(row, entry.field);
            // Text fields are decoded from cp1251 as stored; other fields are read as Latin-1 with
            // surrounding whitespace trimmed.
            values << quoted(entry.valueType == ValueType::Text ? dbase::cp1251::toUnicode(stored)
                                                                : QString::fromLatin1(stored.trimmed()));
        }
        out << values.join(kSeparator) << '\n';
    }
}

} // namespace darni::cli
