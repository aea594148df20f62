// The work journal a user can send to support: one line in Russian for every transfer, command on a
// table and failure, with the date, the time and the program that wrote it, in the user's state folder
// (XDG_STATE_HOME, else ~/.local/state, under "darni"; the application data folder elsewhere). It
// holds counts, ports, sizes and times, never a measurement's values. The window and darni-cli write
// the same journal. It is kept bounded: at kRotateBytes the file becomes the previous one, which
// replaces the one before, so the two together never pass twice that.
#pragma once

#include <QString>

namespace darni::files::journal {

inline constexpr qint64 kRotateBytes = 1024 * 1024;

// The journal's file, and the one before it.
QString path();
QString previousPath();

// Adds a line. A journal that cannot be written costs nothing of the work it tells of: the failure
// is logged and the line dropped.
void write(const QString& line);

// The previous file, then the current one: the journal as it stands, oldest line first.
QString read();

} // namespace darni::files::journal
