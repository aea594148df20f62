// Where a Russian word may be broken across lines.
#include "hyphenator.h"

#include <QByteArray>
#include <QFileInfo>

#include <hyphen.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace darni::output::report {

namespace {
// Where Debian's hyphen-ru puts the patterns.
const char* const kPatternFiles[] = {"/usr/share/hyphen/hyph_ru_RU.dic"};
// The encoding the patterns name on their first line, and the one this code speaks.
constexpr const char* kPatternEncoding = "KOI8-R";
// Russian typesetting leaves at least two letters before a break and two after it.
constexpr int kLeastLettersBefore = 2;
constexpr int kLeastLettersAfter = 2;
// libhyphen marks a break after a letter with an odd digit, and wants room past the word.
constexpr int kHyphensExtra = 5;
constexpr std::size_t kLowerCaseLetters = 32;
// KOI8-R puts the lower-case letters а … я at 0xC0 … 0xDF in this order of the alphabet, ё at 0xA3.
constexpr char16_t kKoi8rLowerOrder[kLowerCaseLetters + 1] = u"юабцдефгхийклмнопярстужвьызшэщчъ";
constexpr unsigned char kKoi8rFirstLower = 0xC0;
constexpr unsigned char kKoi8rYo = 0xA3;
constexpr char16_t kYo = u'ё';

// The lower-case Cyrillic word in KOI8-R; nothing when a character has no place there.
std::optional<QByteArray> koi8r(const QString& word)
{
    QByteArray bytes;
    bytes.reserve(word.size());
    for (const QChar c : word.toLower()) {
        if (c == kYo) {
            bytes.append(static_cast<char>(kKoi8rYo));
            continue;
        }
        const char16_t* at = std::char_traits<char16_t>::find(kKoi8rLowerOrder, kLowerCaseLetters, c.unicode());
        if (!at)
            return std::nullopt;
        bytes.append(static_cast<char>(kKoi8rFirstLower + (at - kKoi8rLowerOrder)));
    }
    return bytes;
}
} // namespace

void Hyphenator::Free::operator()(_HyphenDict* dict) const
{
    hnj_hyphen_free(dict);
}

Hyphenator::Hyphenator()
{
    for (const char* file : kPatternFiles) {
        if (!QFileInfo::exists(QString::fromLatin1(file)))
            continue;
        m_dict.reset(hnj_hyphen_load(file));
        if (m_dict && std::strcmp(m_dict->cset, kPatternEncoding) != 0)
            m_dict.reset(); // patterns in an encoding this code does not write
        if (m_dict)
            return;
    }
}

const Hyphenator& Hyphenator::russian()
{
    static const Hyphenator patterns;
    return patterns;
}

std::vector<qsizetype> Hyphenator::breaks(const QString& word) const
{
    std::vector<qsizetype> places;
    if (!m_dict || word.size() < kLeastLettersBefore + kLeastLettersAfter)
        return places;
    const auto bytes = koi8r(word);
    if (!bytes)
        return places;
    QByteArray hyphens(bytes->size() + kHyphensExtra, '\0');
    char** rep = nullptr;
    int* pos = nullptr;
    int* cut = nullptr;
    if (hnj_hyphen_hyphenate2(m_dict.get(), bytes->constData(), static_cast<int>(bytes->size()), hyphens.data(),
                              nullptr, &rep, &pos, &cut) != 0)
        return places;
    for (qsizetype i = kLeastLettersBefore - 1; i < bytes->size() - kLeastLettersAfter; ++i) {
        if (hyphens[i] & 1)
            places.push_back(i + 1);
    }
    // Replacements are for other languages' patterns; Russian ones have none, but free what came.
    if (rep) {
        for (qsizetype i = 0; i < bytes->size(); ++i)
            std::free(rep[i]);
        std::free(rep);
    }
    std::free(pos);
    std::free(cut);
    return places;
}

} // namespace darni::output::report
