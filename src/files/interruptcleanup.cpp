// What a signal that ends a command must not leave in a user's folder.
#include "interruptcleanup.h"

#include <QFile>

#include <array>
#include <atomic>
#include <cstring>

#ifndef Q_OS_WIN
#include <csignal>
#include <unistd.h>
#endif

namespace darni::files::interrupt {

namespace {
// Temporaries a command makes at once: the copy of a rewrite, the undo copy, the index file, the
// recorded state, an output. Older entries are reused in turn; by then their files are long gone.
constexpr std::size_t kNotedTemporaries = 64;
// The longest path noted; a longer one is left to the next opening's clearing of abandoned files.
constexpr std::size_t kLongestPath = 4096;
// The shell reports a process ended by signal n with 128 + n.
constexpr int kSignalExitBase = 128;

struct NotedPath
{
    std::atomic<bool> ready{false};
    std::array<char, kLongestPath> bytes{};
};

std::array<NotedPath, kNotedTemporaries> g_noted;
std::atomic<std::size_t> g_next{0};

#ifndef Q_OS_WIN
extern "C" void endOnSignal(int signalNumber)
{
    removeNotedTemporaries();
    ::_exit(kSignalExitBase + signalNumber);
}
#endif
} // namespace

void noteTemporary(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (static_cast<std::size_t>(encoded.size()) >= kLongestPath)
        return;
    NotedPath& slot = g_noted[g_next.fetch_add(1) % kNotedTemporaries];
    slot.ready.store(false);
    std::memcpy(slot.bytes.data(), encoded.constData(), static_cast<std::size_t>(encoded.size()) + 1);
    slot.ready.store(true);
}

void removeNotedTemporaries() noexcept
{
#ifndef Q_OS_WIN
    for (NotedPath& slot : g_noted) {
        if (slot.ready.load())
            ::unlink(slot.bytes.data()); // gone already (committed or removed) is fine
    }
#endif
}

void installHandlers()
{
#ifndef Q_OS_WIN
    struct sigaction action
    {
    };
    action.sa_handler = endOnSignal;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&action.sa_mask, signalNumber);
    }
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signalNumber, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
#endif
}

} // namespace darni::files::interrupt
