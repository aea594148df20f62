// A decoded record as the values of a new table row.
#include "rowvalues.h"

#include "dbase/cp1251.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace darni::decode {

using table::Field;

namespace {

// A date or time of ASCII digits and separators, handed on as it is.
template <std::size_t N>
void setAscii(table::NewRow& to, Field f, const std::array<char, N>& text)
{
    to.setText(f, std::string_view(text.data(), text.size()));
}

// The texts of the record tables come again and again, each from the one place its characters lie:
// each is converted to the code page once, and found again by that place.
class CodePageTexts
{
public:
    std::string_view of(QStringView text)
    {
        const auto known = std::find_if(m_texts.begin(), m_texts.end(), [&](const Converted& c) {
            return c.characters == text.data() && c.length == text.size();
        });
        if (known != m_texts.end())
            return known->view();
        if (m_texts.size() == kMostTexts)
            m_texts.clear();
        m_texts.push_back({text.data(), text.size(), dbase::cp1251::fromUnicode(text)});
        return m_texts.back().view();
    }

private:
    // More than the tables hold, so that a converter never forgets one of theirs.
    static constexpr std::size_t kMostTexts = 64;
    struct Converted
    {
        const QChar* characters;
        qsizetype length;
        QByteArray bytes;
        std::string_view view() const { return {bytes.constData(), static_cast<std::size_t>(bytes.size())}; }
    };
    std::vector<Converted> m_texts;
};

// One converter per field whose text comes from the tables, for the thread that fills rows.
CodePageTexts& textsOf(Field f)
{
    thread_local std::array<CodePageTexts, table::kFieldCount> texts;
    return texts[static_cast<std::size_t>(f)];
}

void setText(table::NewRow& to, Field f, QStringView text)
{
    to.setText(f, textsOf(f).of(text));
}

void setReal(table::NewRow& to, Field f, const std::optional<double>& value)
{
    if (value)
        to.setReal(f, *value);
}

} // namespace

void rowValuesOf(const DecodedRow& row, table::NewRow& to)
{
    to.clear();
    to.setReal(Field::N, row.number);
    setAscii(to, Field::TIME, row.time);
    setAscii(to, Field::DATE, row.date);
    setText(to, Field::P5, row.dependence);
    setText(to, Field::ZAV, row.mode);
    setReal(to, Field::R, row.baseLength);
    setReal(to, Field::P, row.transitTime);
    if (row.velocity)
        to.setInteger(Field::D9, *row.velocity);
    setReal(to, Field::T, row.timeOutside);
    setReal(to, Field::P10, row.timeAcross);
    setReal(to, Field::P9, row.crackDepth);
    if (row.material)
        setText(to, Field::D2, *row.material);
    setReal(to, Field::P4, row.ks);
    if (row.productType)
        setText(to, Field::P3, *row.productType);
    setReal(to, Field::P2, row.strength);
}

} // namespace darni::decode
