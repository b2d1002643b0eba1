/*
 * Checks fitWindow, which asks a form for its size at given cuts and picks the cuts, the window
 * size and the scroll bars for the room there is. TwoRows stands in for the form, so the sums can
 * be done by hand.
 */
#include "bench/windowfit.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ork;

namespace {

// A form of two rows: the first holds box 0, the second box 1 beside a
// control `beside` pixels high that keeps the row however short the box is.
struct TwoRows {
    int width = 800;
    int fixed = 100;
    std::array<int, 2> boxes{300, 200};
    int beside = 0;

    // With the defaults and no cuts the height is 100 + 300 + 200 = 600.
    QSize operator()(std::array<int, 2> cuts) const
    {
        return {width, fixed + boxes[0] - cuts[0] + std::max(boxes[1] - cuts[1], beside)};
    }
};

} // namespace

TEST(WindowFit, TakesTheRoomItNeedsAndNoMore)
{
    struct Case {
        const char* what;
        TwoRows form;
        QSize room;
        WindowFit fit;
    };
    // Giving up all of it leaves a height of 300; with less room than that the form has to scroll.
    const std::array<int, 2> giveUp{200, 100};
    constexpr int bar = 15;
    // A room of 450 asks for 150 of the 300 pixels on offer, so each box gives half: 100 and 50.
    // With a neighbour of 190 the second row can shrink by only 10, so the first box gives 140. At
    // width 990 the upright bar makes 1005, over the room of 1000, so both bars appear.
    const Case cases[] = {
        {"room for the natural size", {}, {1000, 700}, {{800, 600}, {0, 0}, false, false}},
        {"exactly the natural size", {}, {800, 600}, {{800, 600}, {0, 0}, false, false}},
        {"boxes give up height in proportion",
         {},
         {1000, 450},
         {{800, 450}, {100, 50}, false, false}},
        {"a taller neighbour keeps its row: the other box gives more",
         {.beside = 190},
         {1000, 450},
         {{800, 450}, {140, -1}, false, false}},
        {"too short even at least heights: scrolls, with room for the bar",
         {},
         {1000, 250},
         {{800 + bar, 250}, {200, 100}, true, false}},
        {"too narrow: scrolls sideways, the bar taken from the height",
         {},
         {700, 700},
         {{700, 600 + bar}, {0, 0}, false, true}},
        {"too narrow and too short", {}, {700, 250}, {{700, 250}, {200, 100}, true, true}},
        {"the upright bar makes it too wide",
         {.width = 990},
         {1000, 250},
         {{1000, 250}, {200, 100}, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WindowFit fit = fitWindow(c.form, giveUp, c.room, bar);
        EXPECT_EQ(fit.size, c.fit.size);
        // -1: whatever the box gave beyond what shortened the form.
        EXPECT_EQ(fit.cuts[0], c.fit.cuts[0]);
        if (c.fit.cuts[1] >= 0) {
            EXPECT_EQ(fit.cuts[1], c.fit.cuts[1]);
        }
        EXPECT_LE(fit.cuts[1], giveUp[1]);
        EXPECT_EQ(fit.scrollsVertically, c.fit.scrollsVertically);
        EXPECT_EQ(fit.scrollsHorizontally, c.fit.scrollsHorizontally);
        // Whatever the case, the window must not outgrow the room.
        EXPECT_LE(fit.size.width(), c.room.width());
        EXPECT_LE(fit.size.height(), c.room.height());
    }
}
