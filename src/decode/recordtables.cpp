// The names the instrument's codes stand for.
#include "recordtables.h"

#include <array>

namespace darni::decode {

namespace {
// The names as the instrument's manual lists them.
// clang-format off
constexpr std::array<const char16_t*, 4> kFirstBlockMaterials = {
    u"Бетон легкий", u"Бетон тяжёлый", u"Кирпич керамический", u"Кирпич силикатный"};

// Indexed by the first block's type code, 0..11.
constexpr std::array<const char16_t*, 12> kFirstBlockProductTypes = {
    u"Изделие", u"Фунд. блок", u"Колонна",   u"Балка",  u"Ригель", u"Плита",
    u"Вн. стена", u"Нар. стена", u"Стяжка", u"ферма", u"Свая",   u"Полы"};

// Indexed by the second block's type code; 13 names, codes 0..12.
constexpr std::array<const char16_t*, 13> kSecondBlockMaterials = {
    u"Изделие",          u"Тяж. бетон на гран.", u"Тяж. бетон на изв.", u"Тяж. бетон на грав.",
    u"Тяж. бетон на гранш.", u"Мелкозерн. бетон", u"Керамзитобетон",     u"Шлакопемзобетон",
    u"Кирпич силикатный", u"Кирпич керам.",      u"Бетон легк.",        u"Бетон тяж.",
    u"Керамика"};

// Indexed by the code minus kFirstDependence, so code 1 gives "<01>" and codes 0 or 21 give
// nothing.
constexpr std::array<const char16_t*, 20> kDependenceNumbers = {
    u"<01>", u"<02>", u"<03>", u"<04>", u"<05>", u"<06>", u"<07>", u"<08>", u"<09>", u"<10>",
    u"<11>", u"<12>", u"<13>", u"<14>", u"<15>", u"<16>", u"<17>", u"<18>", u"<19>", u"<20>"};
// clang-format on

constexpr int kFirstDependence = 1;

template <std::size_t N>
std::optional<QStringView> lookUp(const std::array<const char16_t*, N>& table, int code)
{
    // A negative code is rejected before the cast to size_t, which would otherwise wrap to a huge
    // index.
    if (code < 0 || static_cast<std::size_t>(code) >= N)
        return std::nullopt;
    // The view points at a string literal with static storage, so every call returns the same
    // characters; the converter cache in rowvalues.cpp finds texts again by that pointer.
    return QStringView(table[static_cast<std::size_t>(code)]);
}
} // namespace

std::optional<QStringView> firstBlockMaterial(int code)
{
    return lookUp(kFirstBlockMaterials, code);
}
std::optional<QStringView> firstBlockProductType(int code)
{
    return lookUp(kFirstBlockProductTypes, code);
}
std::optional<QStringView> secondBlockMaterial(int code)
{
    return lookUp(kSecondBlockMaterials, code);
}

std::optional<QStringView> dependenceNumber(int code)
{
    return lookUp(kDependenceNumbers, code - kFirstDependence);
}

QStringView materialNotGiven()
{
    // Each of these returns a view of its own literal, so repeated calls give the same characters,
    // as the cache matches them.
    return u"Не указывается";
}
QStringView baseDependence()
{
    return u"Базовая";
}
QStringView individualDependence()
{
    return u"Индивидуальная";
}
QStringView throughMode()
{
    return u"Cквозное";
}
QStringView crackMode()
{
    return u"Трещина";
}
QStringView surfaceMode()
{
    return u"Поверхностное";
}

} // namespace darni::decode
