// Report pages composed on a second thread: their order, their failures, and when the worker reads.
#include "output/report/pageahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using namespace darni::output::report;

namespace {

ComposedPage pageNumbered(int index)
{
    ComposedPage page;
    page.cells.push_back({QRectF(0, 0, 1, 1), {QString::number(index)}, Qt::AlignLeft, CellFont::Data, false, 0});
    return page;
}

} // namespace

// The pages come as they are asked, composed on a thread of their own, and the worker reads nothing
// between a take and the next ask (where a preview or the table may be used on the caller's thread).
TEST(PageAhead, PagesComeAsAskedAndAreComposedOnlyBetweenAskAndTake)
{
    std::atomic<int> composing{0};
    std::atomic<int> composed{0};
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> onCaller{false};
    PageAhead ahead([&](int index) {
        ++composing;
        if (std::this_thread::get_id() == caller)
            onCaller = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++composed;
        --composing;
        return pageNumbered(index);
    });
    for (const int index : {0, 2, 5, 3}) {
        ahead.ask(index, pageNumbered(-1));
        const ComposedPage page = ahead.take();
        EXPECT_EQ(composing.load(), 0) << "nothing is composed once the page was taken";
        ASSERT_EQ(page.cells.size(), 1u);
        EXPECT_EQ(page.cells.front().lines, QStringList{QString::number(index)});
    }
    EXPECT_EQ(composed.load(), 4);
    EXPECT_FALSE(onCaller.load());
}

TEST(PageAhead, AFailureOfComposingReachesTheCallerAndThePagesAfterItStillCome)
{
    PageAhead ahead([](int index) {
        if (index == 1)
            throw std::runtime_error("the table went away");
        return pageNumbered(index);
    });
    ahead.ask(1);
    EXPECT_THROW(ahead.take(), std::runtime_error);
    ahead.ask(2);
    EXPECT_EQ(ahead.take().cells.front().lines, QStringList{QStringLiteral("2")});
    ahead.ask(3); // left untaken: the end waits for the worker and lets it go
}
