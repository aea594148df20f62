// Composes the next page of a report on a second core while the painter draws the one before: drawing
// (and the PDF writer's compression behind it) takes about twice the time composing does, so a report
// comes out in little more than its drawing time.
#pragma once

#include "pagecomposer.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace darni::output::report {

// One worker thread, kept for the whole report (the fonts it measures with are cached per thread).
// The worker composes only between ask() and take(): while the caller is elsewhere (asking the user
// about progress, where a preview may compose pages of the same report or the table may change), it
// waits, so nothing of the report is ever read by two threads at once.
class PageAhead
{
public:
    explicit PageAhead(std::function<ComposedPage(int)> pageAt);
    ~PageAhead();
    PageAhead(const PageAhead&) = delete;
    PageAhead& operator=(const PageAhead&) = delete;

    // Starts composing page `index` (from 0); at most one page is asked at a time. `drawn`, a page the
    // caller is done with, is let go on the worker, where its memory came from: freed on the painter's
    // thread, the memory of every page would be handed back across the heap's arenas.
    void ask(int index, ComposedPage drawn = {});
    // The page asked last, once composed; rethrows what composing it threw.
    ComposedPage take();

private:
    void work();

    const std::function<ComposedPage(int)> m_pageAt;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<int> m_asked;
    ComposedPage m_drawn;
    std::optional<ComposedPage> m_page;
    std::exception_ptr m_failure;
    bool m_closing = false;
    std::thread m_worker; // last: it starts once everything it reads is in place
};

} // namespace darni::output::report
