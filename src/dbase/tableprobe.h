// Whether a file is a dBase table, told from its first bytes without opening it as one (no lock, no
// clearing of temporaries, nothing written): for a writer of other files that must never land on a
// table, whoever's it is.
#pragma once

#include <QString>

namespace darni::dbase {

// A known version byte, a header and record length that fit, and a field list that parses up to its
// terminator. Any dBase table passes, not only the measurement tables; a file that cannot be read
// does not.
bool isDbaseTableFile(const QString& path);

} // namespace darni::dbase
