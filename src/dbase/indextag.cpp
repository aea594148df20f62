// One sort tag of a table.
#include "indextag.h"

#include "fieldcodec.h"
#include "numerickey.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace darni::dbase {

namespace {
// Each of the eight passes sorts on one byte of the 64-bit key, from the lowest byte up, into 256
// buckets.
constexpr int kRadixBits = 8;
constexpr std::size_t kRadixBuckets = std::size_t{1} << kRadixBits;
constexpr int kRadixPasses = 64 / kRadixBits;
constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;

// The bits of a number as an unsigned integer in the numbers' order (-0 as 0, as the comparison has
// them equal), reversed for a descending tag.
std::uint64_t orderedBits(double number, bool descending)
{
    // Adding 0.0 turns -0 into +0, so both give one key. The next line flips every bit of a
    // negative double, so larger magnitudes come first, and sets the sign bit of a positive one,
    // so it lies above every negative: -1.0 (0xBFF0…) becomes 0x400F…, and 1.0 (0x3FF0…) becomes
    // 0xBFF0…, so unsigned order matches numeric order.
    const auto bits = std::bit_cast<std::uint64_t>(number + 0.0);
    const std::uint64_t ascending = (bits & kSignBit) ? ~bits : (bits | kSignBit);
    // Complementing reverses the order, so the same ascending radix sort yields a descending tag.
    return descending ? ~ascending : ascending;
}
} // namespace

// A least-significant-digit radix sort: stable, so entries added in slot order keep it among equal
// keys, as the tag's order wants. It orders a full table's keys several times faster than comparisons,
// and a click on a column title waits for exactly this.
template <typename Entries>
void IndexTag::radixSortNumbers(Entries first, Entries last) const
{
    const auto count = static_cast<std::size_t>(last - first);
    // One read of the entries counts all eight digits at once, so the passes below do no counting
    // of their own.
    std::array<std::array<std::size_t, kRadixBuckets>, kRadixPasses> histograms{};
    for (auto e = first; e != last; ++e) {
        const std::uint64_t key = orderedBits(e->number, m_descending);
        for (int pass = 0; pass < kRadixPasses; ++pass)
            ++histograms[static_cast<std::size_t>(pass)][(key >> (pass * kRadixBits)) & (kRadixBuckets - 1)];
    }
    // Entries move between the range and this buffer on each pass. The range must be contiguous,
    // since it is handled through raw pointers.
    std::vector<Entry> spare(count);
    Entry* from = &*first;
    Entry* to = spare.data();
    for (int pass = 0; pass < kRadixPasses; ++pass) {
        auto& counts = histograms[static_cast<std::size_t>(pass)];
        const int shift = pass * kRadixBits;
        // A digit that all keys share moves nothing.
        if (std::find(counts.begin(), counts.end(), count) != counts.end())
            continue;
        // Turns each bucket's count into its first position: counts 2, 0, 3 become 0, 2, 2.
        std::size_t start = 0;
        for (std::size_t& c : counts)
            start += std::exchange(c, start);
        // Scattering in the current order keeps earlier entries ahead of later ones with the same
        // digit, which is what makes the sort stable.
        for (const Entry* e = from; e != from + count; ++e)
            to[counts[(orderedBits(e->number, m_descending) >> shift) & (kRadixBuckets - 1)]++] = *e;
        std::swap(from, to);
    }
    // After an odd number of passes that moved entries, the result sits in the spare buffer and is
    // copied back.
    if (from != &*first)
        std::copy(from, from + count, first);
}

IndexTag::IndexTag(QString name, bool descending, KeyType type, std::vector<Range> ranges, QString expression)
    : m_name(std::move(name)), m_descending(descending), m_type(type), m_ranges(std::move(ranges)),
      m_expression(std::move(expression)), m_keyWidth(0)
{
    // A text key's width is the sum of its pieces. A number key's single range gives the width of
    // the field text it is read from.
    for (const Range& r : m_ranges)
        m_keyWidth += r.length;
}

int IndexTag::keyLength() const
{
    // Number keys are stored encoded at one fixed length, whatever the field's width.
    return m_type == KeyType::Number ? numerickey::kLength : m_keyWidth;
}

void IndexTag::clear()
{
    // The cached stored key is left alone: it depends only on its number.
    m_entries.clear();
    m_texts.clear();
    m_sorted = 0;
}

IndexTag::Entry IndexTag::entryFor(std::uint32_t slot, const char* record)
{
    if (m_type == KeyType::Number) {
        // A blank or non-finite field reads as 0.
        const char* field = record + m_ranges.front().offset;
        const double n =
            fieldcodec::numberValue(std::string_view(field, static_cast<std::size_t>(m_keyWidth))).value_or(0);
        return {n, slot, 0};
    }
    // The new key's index is the count of keys already held: with width 10 and 30 bytes stored, it
    // is 3. The max keeps a zero-width key from dividing by zero.
    const auto text = static_cast<std::uint32_t>(m_texts.size() / static_cast<std::size_t>(std::max(1, m_keyWidth)));
    // Pieces are appended side by side, so each key is one run of m_keyWidth bytes.
    for (const Range& r : m_ranges)
        m_texts.insert(m_texts.end(), record + r.offset, record + r.offset + r.length);
    return {0, slot, text};
}

int IndexTag::compareKeys(const Entry& a, const Entry& b) const
{
    if (m_type == KeyType::Number)
        return a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
    const auto w = static_cast<std::size_t>(m_keyWidth);
    // memcmp compares unsigned bytes, so text orders by code page byte values, not by locale.
    return std::memcmp(m_texts.data() + a.text * w, m_texts.data() + b.text * w, w);
}

bool IndexTag::before(const Entry& a, const Entry& b) const
{
    const int c = compareKeys(a, b);
    if (c != 0)
        return m_descending ? c > 0 : c < 0;
    // Equal keys fall back to slot order in both directions, so the order is total and each key
    // and slot pair has exactly one place.
    return a.slot < b.slot;
}

void IndexTag::add(std::uint32_t slot, const char* record)
{
    // The entry is only appended and m_sorted stays the same, so it waits at the end until a read
    // sorts it in.
    m_entries.push_back(entryFor(slot, record));
}

void IndexTag::sortPending()
{
    if (m_sorted == m_entries.size())
        return;
    // Only the entries added since the last sort are sorted; they are then merged with the sorted
    // prefix.
    const auto middle = m_entries.begin() + static_cast<std::ptrdiff_t>(m_sorted);
    const auto order = [&](auto less) {
        std::sort(middle, m_entries.end(), less);
        std::inplace_merge(m_entries.begin(), middle, m_entries.end(), less);
    };
    // The radix sort is stable, so it gives slot order among equal keys only when the pending
    // entries already come in slot order, as a load in slot order adds them.
    const bool pendingInSlotOrder =
        std::is_sorted(middle, m_entries.end(), [](const Entry& a, const Entry& b) { return a.slot < b.slot; });
    if (m_type == KeyType::Number && pendingInSlotOrder) {
        radixSortNumbers(middle, m_entries.end());
        std::inplace_merge(m_entries.begin(), middle, m_entries.end(),
                           [this](const Entry& a, const Entry& b) { return before(a, b); });
    }
    // Numeric keys, by far the most sorted, get comparisons without the general path's branches.
    else if (m_type == KeyType::Number && !m_descending)
        order([](const Entry& a, const Entry& b) {
            // This is the same order as before() for number keys, with ties broken by ascending
            // slot in both directions.
            return a.number < b.number || (a.number == b.number && a.slot < b.slot);
        });
    else if (m_type == KeyType::Number)
        order([](const Entry& a, const Entry& b) {
            return b.number < a.number || (a.number == b.number && a.slot < b.slot);
        });
    else
        order([this](const Entry& a, const Entry& b) { return before(a, b); });
    m_sorted = m_entries.size();
}

std::size_t IndexTag::lowerBound(const Entry& e)
{
    // std::lower_bound needs the whole vector in order.
    sortPending();
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), e,
                                     [this](const Entry& a, const Entry& b) { return before(a, b); });
    return static_cast<std::size_t>(it - m_entries.begin());
}

std::optional<std::size_t> IndexTag::positionOf(std::uint32_t slot, const char* record)
{
    // The probe carries the slot too, so in the total order lower_bound lands on the entry itself
    // when it is present. The key is read from `record` now, so `record` must still hold the bytes
    // it had when it was added.
    const Entry probe = entryFor(slot, record);
    const std::size_t at = lowerBound(probe);
    // entryFor appended the probe's text key to m_texts. It is dropped only after the search,
    // because the search reads it.
    if (m_type == KeyType::Text)
        m_texts.resize(m_texts.size() - static_cast<std::size_t>(m_keyWidth)); // the probe's key
    if (at < m_entries.size() && m_entries[at].slot == slot)
        return at;
    return std::nullopt;
}

bool IndexTag::remove(std::uint32_t slot, const char* record)
{
    const auto at = positionOf(slot, record);
    if (!at)
        return false;
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(*at));
    // positionOf has already sorted everything, and erasing keeps the order. The removed entry's
    // text bytes stay in m_texts, unreferenced.
    m_sorted = m_entries.size();
    return true;
}

bool IndexTag::sameKey(const char* recordA, const char* recordB) const
{
    return std::all_of(m_ranges.begin(), m_ranges.end(), [&](const Range& r) {
        // Raw bytes are compared, so number fields with equal values written differently, such as
        // "1.0" and "1.00", count as different keys.
        return std::memcmp(recordA + r.offset, recordB + r.offset, static_cast<std::size_t>(r.length)) == 0;
    });
}

std::size_t IndexTag::size()
{
    sortPending();
    return m_entries.size();
}

std::uint32_t IndexTag::slotAt(std::size_t position)
{
    sortPending();
    // position must be below size(); it is not checked.
    return m_entries[position].slot;
}

void IndexTag::storedKey(std::size_t position, std::uint8_t* out)
{
    sortPending();
    const Entry& e = m_entries[position];
    if (m_type == KeyType::Number) {
        // Equal keys lie side by side in order, and measured values repeat a lot: each is encoded once.
        if (!m_lastStoredNumber ||
            std::bit_cast<std::uint64_t>(*m_lastStoredNumber) != std::bit_cast<std::uint64_t>(e.number)) {
            // Bit patterns are compared, so -0 and 0 are encoded separately. A repeated value
            // reuses the last encoding.
            m_lastStoredKey = numerickey::encode(e.number);
            m_lastStoredNumber = e.number;
        }
        // out must have room for keyLength() bytes.
        std::copy(m_lastStoredKey.begin(), m_lastStoredKey.end(), out);
        return;
    }
    std::memcpy(out, m_texts.data() + e.text * static_cast<std::size_t>(m_keyWidth),
                static_cast<std::size_t>(m_keyWidth));
}

} // namespace darni::dbase
