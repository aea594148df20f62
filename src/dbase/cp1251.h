// Windows code page 1251 (Cyrillic), converted to and from Unicode at the edges of the table layer.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>

namespace darni::dbase::cp1251 {

// Every byte maps to exactly one character; the one byte the code page leaves unassigned (0x98)
// maps to U+0098 so that any stored text survives a round trip.
inline constexpr std::size_t kByteValues = 256;
// The character of each byte, for a writer that converts byte by byte into a format of its own.
const std::array<char16_t, kByteValues>& characters();
QString toUnicode(QByteArrayView bytes);
// The same into `out` (replacing what it held), reusing its memory: for readers that convert text
// after text.
void toUnicode(QByteArrayView bytes, QString& out);
// The same text as UTF-8 in `out` (replacing what it held), without a QString between: for writers
// that take UTF-8 row after row.
void toUtf8(QByteArrayView bytes, QByteArray& out);
// The same added to the end of `out`.
void appendUtf8(QByteArrayView bytes, QByteArray& out);

// Characters outside the code page become kReplacement.
inline constexpr char kReplacement = '?';
QByteArray fromUnicode(QStringView text);

} // namespace darni::dbase::cp1251
