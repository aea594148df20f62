// The table layer's failures.
#include "tableerror.h"

#include "files/fileerror.h"

namespace darni::dbase {

TableError::TableError(Cause cause, const QString& message) : UserError(message), m_cause(cause) {}

// Turns a file-layer failure into a table failure with the same message. Each listed file cause
// keeps its own table cause. FileCause::Other, and any cause the switch does not name, falls out
// of the switch and becomes Io.
TableError TableError::from(const files::FileError& error)
{
    using files::FileCause;
    const auto cause = [&] {
        switch (error.cause()) {
        case FileCause::NotFound:
            return Cause::NotFound;
        case FileCause::NotAFile:
            return Cause::NotAFile;
        case FileCause::NoPermission:
            return Cause::NoPermission;
        case FileCause::ReadOnly:
            return Cause::ReadOnly;
        case FileCause::Locked:
            return Cause::Locked;
        case FileCause::DiskFull:
            return Cause::DiskFull;
        case FileCause::TooLarge:
            return Cause::TooLarge;
        case FileCause::Other:
            break;
        }
        return Cause::Io;
    }();
    return TableError(cause, error.message());
}

TableError TableError::valueTooWide(std::string_view fieldName, int width, int decimals)
{
    // A real field's text holds its decimals and their point; "не более" takes the genitive: one
    // "цифры" for 1, 21, 31 …, "цифр" for the rest.
    constexpr int kDecimalPoint = 1;
    constexpr int kRadix = 10;
    constexpr int kHundred = 100;
    constexpr int kEleven = 11;
    // Only a field with decimals loses its decimals and point from the width. For example, width
    // 10 with 2 decimals leaves 10 - 2 - 1 = 7 digits before the point, giving "не более 7 цифр до
    // запятой". Width 8 with no decimals gives 8.
    const int digits = decimals > 0 ? width - decimals - kDecimalPoint : width;
    // 21 gives 21 % 10 == 1 and 21 % 100 == 21, so "цифры". 11 has 11 % 100 == 11, so "цифр".
    const QString noun =
        digits % kRadix == 1 && digits % kHundred != kEleven ? QStringLiteral("цифры") : QStringLiteral("цифр");
    const QString limit = decimals > 0 ? QStringLiteral("не более %1 %2 до запятой").arg(digits).arg(noun)
                                       : QStringLiteral("не более %1 %2").arg(digits).arg(noun);
    return TableError(Cause::ValueTooWide,
                      QStringLiteral("Значение не помещается в поле %1: %2.")
                          .arg(QString::fromLatin1(fieldName.data(), static_cast<qsizetype>(fieldName.size())), limit));
}

} // namespace darni::dbase
