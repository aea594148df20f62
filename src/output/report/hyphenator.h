// Where a Russian word may be broken across lines, by the hyphenation patterns Debian ships
// (hyphen-ru, read through libhyphen, the library office suites use): syllable boundaries, never
// fewer than two letters on either side. Without the patterns (another system, a missing package) no
// word offers a break, and the report breaks an overlong word where it must, as before.
#pragma once

#include <QString>

#include <memory>
#include <vector>

struct _HyphenDict;

namespace darni::output::report {

class Hyphenator
{
public:
    // The patterns loaded once for the run; shared by every report.
    static const Hyphenator& russian();

    // The places (counts of leading characters, ascending) after which `word` may be broken with a
    // hyphen; none for a word with anything but Cyrillic letters in it.
    std::vector<qsizetype> breaks(const QString& word) const;
    bool isLoaded() const { return m_dict != nullptr; }

private:
    Hyphenator();
    struct Free
    {
        void operator()(_HyphenDict* dict) const;
    };
    std::unique_ptr<_HyphenDict, Free> m_dict;
};

} // namespace darni::output::report
