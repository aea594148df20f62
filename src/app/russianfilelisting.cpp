// What a file dialog lists, in Russian.
#include "russianfilelisting.h"

#include "table/numbertext.h"

#include <QFileInfo>
#include <QFileSystemModel>

#include <array>
#include <cmath>

namespace darni::app {

namespace {
constexpr double kUnitStep = 1024.0;
constexpr std::array<const char16_t*, 5> kUnits = {u"Б", u"КБ", u"МБ", u"ГБ", u"ТБ"};
constexpr double kTenth = 10.0;
} // namespace

QString RussianFileListing::sizeText(qint64 bytes)
{
    double amount = static_cast<double>(bytes);
    std::size_t unit = 0;
    // Each pass divides by 1024 while a larger unit remains. ТБ is the last unit, so 5·1024⁵ bytes
    // stops at 5120 ТБ.
    while (amount >= kUnitStep && unit + 1 < kUnits.size()) {
        amount /= kUnitStep;
        ++unit;
    }
    // Bytes stay whole, and larger units are rounded to tenths. For example, 12800 bytes / 1024 =
    // 12.5 gives "12,5 КБ", and 1100 bytes gives 1.07…, shown as 1.1 КБ.
    const double shown = unit == 0 ? amount : std::round(amount * kTenth) / kTenth;
    return table::numberText(shown) + QChar(u' ') + QString::fromUtf16(kUnits[unit]);
}

QVariant RussianFileListing::data(const QModelIndex& index, int role) const
{
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    // Every other role and column goes to Qt's listing unchanged. The same happens when the source
    // is not a QFileSystemModel.
    if (role != Qt::DisplayRole || !files || !index.isValid() ||
        (index.column() != kSizeColumn && index.column() != kKindColumn))
        return QIdentityProxyModel::data(index, role);
    const QFileInfo info = files->fileInfo(mapToSource(index));
    if (index.column() == kSizeColumn)
        return info.isDir() ? QString() : sizeText(info.size());
    if (info.isDir())
        return QStringLiteral("Папка");
    // The kind comes from the upper-cased suffix: "data.db" gives "Файл DB", and a name without a
    // dot gives "Файл".
    const QString suffix = info.suffix().toUpper();
    return suffix.isEmpty() ? QStringLiteral("Файл") : QStringLiteral("Файл ") + suffix;
}

} // namespace darni::app
