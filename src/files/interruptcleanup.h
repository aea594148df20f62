// What a signal that ends a command must not leave in a user's folder: the temporary files of the
// writes under way. Every temporary file of ours is noted here when it is made; a command-line front
// end installs the handlers, which remove whatever noted file still exists and end the process with
// the shell's code for the signal (128 + its number). Nothing a write has committed is touched: a
// committed temporary no longer exists under its name, and a table's rows not yet counted stay out of
// it by the rule of rows.
#pragma once

#include <QString>

namespace darni::files::interrupt {

// Notes a temporary file that an interrupted command must not leave behind.
void noteTemporary(const QString& path);
// Removes every noted temporary that still exists. Safe to call from a signal handler.
void removeNotedTemporaries() noexcept;
// SIGINT, SIGTERM and SIGHUP remove the noted temporaries and end the process with 130, 143 and 129;
// SIGPIPE no longer ends it, so that a write to a closed pipe fails and is reported like any other.
// Nothing where the platform has no such signals.
void installHandlers();

} // namespace darni::files::interrupt
