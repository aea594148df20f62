// What the charts of a page show.
#include "chartdata.h"

#include "table/recordview.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace darni::output {

namespace {
using table::Field;
using table::RecordKind;

// The ultrasonic page's pair, velocity first and strength second; seriesOf returns it for every
// page kind other than PullOff.
constexpr PageSeries kUltrasonicSeries{{Field::D9, u"Скорость УЗК, м/с", u"скорость"},
                                       {Field::P2, u"Прочность R, МПа", u"прочность"}};
constexpr PageSeries kPullOffSeries{{Field::P, u"Усилие P, кН", u"усилие"},
                                    {Field::R, u"Прочность R, МПа", u"прочность"}};
// Around a single value the one bin reaches this far on each side.
constexpr double kHalfBinAroundOne = 0.5;
} // namespace

int Histogram::highestCount() const
{
    return counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
}

const PageSeries& seriesOf(RecordKind page)
{
    return page == RecordKind::PullOff ? kPullOffSeries : kUltrasonicSeries;
}

Histogram histogramOf(std::span<const double> values)
{
    Histogram h;
    // With no values the histogram has no bins, so highestCount() gives 0 and upper() equals
    // lower.
    if (values.empty()) {
        h.counts.clear();
        return h;
    }
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    // All values equal would make the bin width zero and divide by it below; instead one bin of
    // width 1 is centred on the value. For example, three values of 5.0 give lower 4.5, counts {3}
    // and upper 5.5.
    if (*low == *high) {
        h.lower = *low - kHalfBinAroundOne;
        h.binWidth = 2 * kHalfBinAroundOne;
        h.counts = {static_cast<int>(values.size())};
        return h;
    }
    // Sturges: 1 + log2(n) bins.
    const int bins = std::clamp(static_cast<int>(std::ceil(std::log2(static_cast<double>(values.size())))) + 1, 1,
                                kMaxHistogramBins);
    // Example: 10 values give ceil(log2 10) + 1 = 5 bins, so a range from 20 to 30 gives a bin
    // width of 2.
    h.lower = *low;
    h.binWidth = (*high - *low) / bins;
    h.counts.assign(static_cast<std::size_t>(bins), 0);
    for (const double v : values) {
        // The highest value belongs to the last bin, not to one past it.
        const int bin = std::min(bins - 1, static_cast<int>((v - h.lower) / h.binWidth));
        // With the bins from the example above, the value 30 computes bin (30 - 20) / 2 = 5, which
        // the clamp moves to bin 4.
        ++h.counts[static_cast<std::size_t>(bin)];
    }
    return h;
}

namespace {
// Each point's group, for every grouping: the name read from the point's row, as the summary names it.
void groupPoints(ChartData& d, const table::RecordView& rows, RecordKind page, const std::vector<int>& pointsAt)
{
    for (const table::GroupByChoice& choice : table::groupByChoices()) {
        ChartData::PointGroups& groups = d.pointGroups[choice.by];
        const table::Field field = table::groupField(choice.by, page);
        // A new stored text gets the current count of names as its index, so groups are numbered
        // in the order they first appear. For example, texts "A", "B", "A" give ofPoint 0, 1, 0
        // and two names.
        std::unordered_map<std::string, std::uint32_t> indexOf;
        groups.ofPoint.reserve(pointsAt.size());
        for (const int row : pointsAt) {
            const std::string_view stored = rows.textView(row, field);
            auto [at, added] =
                indexOf.try_emplace(std::string(stored), static_cast<std::uint32_t>(groups.names.size()));
            if (added)
                groups.names << table::groupName(stored);
            groups.ofPoint.push_back(at->second);
        }
    }
}
} // namespace

ChartData chartDataOf(const table::RecordView& rows, RecordKind page, std::span<const std::uint32_t> slots)
{
    // When slots is empty, every row of the view is taken.
    const std::unordered_set<std::uint32_t> wanted(slots.begin(), slots.end());
    const PageSeries& series = seriesOf(page);
    ChartData d;
    d.firstTitle = QString::fromUtf16(series.first.title);
    d.secondTitle = QString::fromUtf16(series.second.title);
    d.firstName = QString::fromUtf16(series.first.name);
    d.secondName = QString::fromUtf16(series.second.name);
    std::vector<double> firsts;
    std::vector<double> seconds;
    std::vector<int> pointsAt; // the row of each point of firstAgainstSecond
    for (int row = 0; row < rows.size(); ++row) {
        if (!wanted.empty() && !wanted.count(rows.slotAt(row)))
            continue;
        // Places count only the rows taken, so rows skipped by slots leave no gap in x. A taken
        // row that lacks a value still uses up its place.
        const double place = ++d.rows;
        const auto first = rows.number(row, series.first.field);
        const auto second = rows.number(row, series.second.field);
        if (first) {
            d.first.emplace_back(place, *first);
            firsts.push_back(*first);
        }
        if (second) {
            d.second.emplace_back(place, *second);
            seconds.push_back(*second);
        }
        if (first && second) {
            d.firstAgainstSecond.emplace_back(*first, *second);
            // The row is kept in firstAgainstSecond's order, so groupPoints can read each point's
            // group from that same row.
            pointsAt.push_back(row);
        }
    }
    groupPoints(d, rows, page, pointsAt);
    // Only the second series gets a histogram; both series get a spread.
    d.secondHistogram = histogramOf(seconds);
    d.firstSpread = table::spreadOf(firsts);
    d.secondSpread = table::spreadOf(seconds);
    return d;
}

} // namespace darni::output
