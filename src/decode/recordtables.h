// The names the instrument's codes stand for: materials and product types of the first block,
// materials of the second block, and the texts the decoder writes.
#pragma once

#include <QStringView>

#include <optional>

namespace darni::decode {

// Every name is a view of a text that lives as long as the program: a decoder hands the same
// characters on for every record, and a writer may tell two names apart by where they lie.

// "Бетон легкий" … for codes 0..3 of the first block; nothing for other codes.
std::optional<QStringView> firstBlockMaterial(int code);
// "Изделие" … "Полы" for codes 0..11 of the first block.
std::optional<QStringView> firstBlockProductType(int code);
// "Изделие" … "Керамика" for codes 0..12 of the second block; these overwrite the dependence number.
std::optional<QStringView> secondBlockMaterial(int code);
// "<01>" … "<20>" for codes 1..20.
std::optional<QStringView> dependenceNumber(int code);

QStringView materialNotGiven();     // "Не указывается"
QStringView baseDependence();       // "Базовая"
QStringView individualDependence(); // "Индивидуальная"
QStringView throughMode();          // "Cквозное", with a Latin C
QStringView crackMode();            // "Трещина"
QStringView surfaceMode();          // "Поверхностное"

} // namespace darni::decode
