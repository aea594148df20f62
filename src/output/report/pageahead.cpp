// Composes report pages on a worker thread, one at a time, handed over under one lock.
#include "pageahead.h"

#include <utility>

namespace darni::output::report {

PageAhead::PageAhead(std::function<ComposedPage(int)> pageAt)
    : m_pageAt(std::move(pageAt)), m_worker([this] { work(); })
{
}

PageAhead::~PageAhead()
{
    {
        const std::lock_guard lock(m_mutex);
        // The flag is set under the lock, so the worker's wait sees it; join() then waits for any
        // page being composed.
        m_closing = true;
    }
    m_changed.notify_all();
    m_worker.join();
}

void PageAhead::ask(int index, ComposedPage drawn)
{
    {
        const std::lock_guard lock(m_mutex);
        m_asked = index;
        m_drawn = std::move(drawn);
        // A new ask drops a page or failure not yet taken, so take() gets only the page asked
        // last.
        m_page.reset();
        m_failure = nullptr;
    }
    m_changed.notify_all();
}

ComposedPage PageAhead::take()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_page.has_value() || m_failure; });
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
    ComposedPage page = std::move(*m_page);
    m_page.reset();
    return page;
}

void PageAhead::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_closing || m_asked.has_value(); });
        if (m_closing)
            return;
        const int index = *std::exchange(m_asked, std::nullopt);
        ComposedPage drawn = std::move(m_drawn);
        // Composing and freeing the drawn page run without the lock, so ask() and take() can reach
        // the shared state meanwhile.
        lock.unlock();
        drawn = {};
        std::optional<ComposedPage> page;
        std::exception_ptr failure;
        try {
            page = m_pageAt(index);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        m_page = std::move(page);
        m_failure = failure;
        // This wakes take(), which waits for a page or a failure.
        m_changed.notify_all();
    }
}

} // namespace darni::output::report
