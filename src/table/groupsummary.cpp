// The strength summary of a page's rows by groups.
#include "groupsummary.h"

#include "dbase/cp1251.h"
#include "numbertext.h"
#include "recordview.h"
#include "rowselection.h"
#include "seriesspread.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

namespace darni::table {

namespace {
// The strength a concrete reaches with 95 % probability lies 1,64 standard deviations under the mean.
constexpr double kProbabilityFactor = 1.64;
// variationPercent is a percentage, so it is divided by this before it scales the mean.
constexpr double kPercent = 100.0;
// The standard series of concrete classes by compressive strength, MPa.
constexpr std::array<double, 17> kClassSeries = {3.5,  5,  7.5, 10, 12.5, 15, 20, 22.5, 25,
                                                 27.5, 30, 35,  40, 45,   50, 55, 60};
const QString kNoValue = QStringLiteral("—");
const QString kBlankGroup = QStringLiteral("(не указано)");

// groupByChoices hands these out in this order. groupByKey matches keys without regard to case and
// groupByName looks up names, each taking the first entry that matches.
constexpr GroupByChoice kChoices[] = {
    {GroupBy::Type, "type", u"Тип изделия"},
    {GroupBy::Material, "material", u"Материал"},
    {GroupBy::Date, "date", u"Дата"},
    {GroupBy::Comment, "comment", u"Примечание"},
    {GroupBy::Dependence, "dependence", u"Зависимость"},
    {GroupBy::Mode, "mode", u"Вид прозвучивания"},
};

// Dependence and Mode take their field from RowSelection, and Dependence also depends on the
// page's kind.
Field fieldOfGrouping(GroupBy by, RecordKind page)
{
    switch (by) {
    case GroupBy::Type:
        return Field::P3;
    case GroupBy::Material:
        return Field::D2;
    case GroupBy::Date:
        return Field::DATE;
    case GroupBy::Comment:
        return Field::COMMENT;
    case GroupBy::Dependence:
        return RowSelection::dependenceField(page);
    case GroupBy::Mode:
        return RowSelection::modeField();
    }
    // Reached only for a GroupBy value outside its enumerators.
    return Field::P3;
}

// An empty list gives count 0 with zero minimum, mean and maximum. One value gives a mean but no S
// or V, and only two or more give all of them.
FieldFigures figuresOf(const std::vector<double>& values)
{
    FieldFigures f;
    f.count = static_cast<int>(values.size());
    if (values.empty())
        return f;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    f.minimum = *low;
    f.maximum = *high;
    const SeriesSpread spread = spreadOf(values);
    f.mean = spread.mean;
    if (f.count >= 2) {
        f.standardDeviation = spread.standardDeviation;
        f.variationPercent = spread.variationPercent;
    }
    return f;
}

// The values of a group as they are gathered, blanks left out.
struct Gathered
{
    QString group;
    std::vector<double> strengths;
    std::vector<double> velocities;
};

// Strips only spaces, not other blank bytes, and returns a view into the same storage.
std::string_view trimmedView(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// V exists only when there were at least two strengths. For a mean of 30 and V of 10 %: 30 × (1 −
// 1.64 × 10 / 100) = 25.08, and that gives class B25.
GroupFigures finish(const Gathered& g)
{
    GroupFigures out;
    out.group = g.group;
    out.strength = figuresOf(g.strengths);
    out.velocity = figuresOf(g.velocities);
    if (out.strength.variationPercent) {
        out.guaranteedStrength =
            out.strength.mean * (1 - kProbabilityFactor * *out.strength.variationPercent / kPercent);
        out.strengthClass = strengthClassAtOrBelow(*out.guaranteedStrength);
    } else {
        // With fewer than two strengths there is no guaranteed strength and the class shows as
        // "—".
        out.strengthClass = kNoValue;
    }
    return out;
}
} // namespace

std::span<const GroupByChoice> groupByChoices()
{
    return kChoices;
}

std::optional<GroupBy> groupByKey(const QString& key)
{
    for (const GroupByChoice& c : kChoices) {
        if (key.compare(QLatin1StringView(c.key), Qt::CaseInsensitive) == 0)
            return c.by;
    }
    return std::nullopt;
}

QString groupByName(GroupBy by)
{
    for (const GroupByChoice& c : kChoices) {
        if (c.by == by)
            return QString::fromUtf16(c.name);
    }
    return {};
}

Field groupField(GroupBy by, RecordKind page)
{
    return fieldOfGrouping(by, page);
}

QString groupName(std::string_view stored)
{
    const std::string_view text = trimmedView(stored);
    // Converted after trimming, so a field of only spaces gives an empty name and reads as the
    // blank group.
    const QString name = dbase::cp1251::toUnicode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return name.isEmpty() ? kBlankGroup : name;
}

Field strengthField(RecordKind page)
{
    return page == RecordKind::PullOff ? Field::R : Field::P2;
}

Field velocityField()
{
    return Field::D9;
}

QString strengthClassAtOrBelow(double strength)
{
    // upper_bound finds the first class strictly above the strength, and the one before it is the
    // highest at or below. For 25.08 or exactly 25 it lands on 27.5, so the result is B25. Below
    // 3.5 it lands on the first class, and the result is "ниже B" with 3.5's text.
    const auto* above = std::upper_bound(kClassSeries.begin(), kClassSeries.end(), strength);
    if (above == kClassSeries.begin())
        return QStringLiteral("ниже B") + numberText(kClassSeries.front());
    return QStringLiteral("B") + numberText(*(above - 1));
}

QString guaranteedStrengthFormula()
{
    return QStringLiteral("R = Rср × (1 − 1,64 × V), класс — ближайший из ряда B3,5 … B60 не выше R");
}

GroupSummary summarizeByGroups(const RecordView& rows, RecordKind page, GroupBy by)
{
    GroupSummary summary;
    summary.by = by;
    // The pull-off page has no velocity, so its velocity figures stay at count 0.
    summary.hasVelocity = page != RecordKind::PullOff;
    const Field key = fieldOfGrouping(by, page);
    const Field strength = strengthField(page);
    std::vector<Gathered> groups;
    // Groups are told apart by their stored bytes; a group's name is made once, when it first shows.
    std::unordered_map<std::string, std::size_t> indexOf;
    Gathered all;
    // Kept outside the loop so the same string is reassigned for every row.
    std::string stored;
    for (int row = 0; row < rows.size(); ++row) {
        stored.assign(trimmedView(rows.textView(row, key)));
        // Inserts the next index only for a key not seen before, and added says whether a new
        // group must be appended.
        auto [at, added] = indexOf.try_emplace(stored, groups.size());
        if (added)
            groups.push_back({groupName(stored), {}, {}});
        // The reference is taken after any push_back, because that push could reallocate groups
        // and leave an earlier reference dangling.
        Gathered& g = groups[at->second];
        // A blank strength is counted nowhere, but the row has still created its group, so a group
        // can end up with count 0.
        if (const auto r = rows.number(row, strength)) {
            g.strengths.push_back(*r);
            all.strengths.push_back(*r);
        }
        if (!summary.hasVelocity)
            continue;
        if (const auto v = rows.number(row, velocityField())) {
            g.velocities.push_back(*v);
            all.velocities.push_back(*v);
        }
    }
    summary.groups.reserve(groups.size());
    for (const Gathered& g : groups)
        summary.groups.push_back(finish(g));
    // The total gathers every row regardless of group and is finished the same way as each group.
    all.group = QStringLiteral("Итого");
    summary.total = finish(all);
    return summary;
}

} // namespace darni::table
