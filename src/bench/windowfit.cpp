#include "bench/windowfit.h"

#include <algorithm>

namespace ork {

namespace {

// Cuts are shared out again while the form shrinks by less than them; each
// round takes most of what is left, so these reach the room or the least
// heights.
constexpr int cutRounds = 64;

} // namespace

WindowFit fitWindow(const FormMeasure& measure, std::array<int, 2> giveUp, QSize room,
                    int scrollBarExtent)
{
    WindowFit fit;
    QSize form = measure(fit.cuts);
    fit.scrollsHorizontally = form.width() > room.width();
    // A horizontal scroll bar takes height from the form's view.
    const int roomHeight = room.height() - (fit.scrollsHorizontally ? scrollBarExtent : 0);
    for (int round = 0; round < cutRounds && form.height() > roomHeight; ++round) {
        const std::array<int, 2> left{giveUp[0] - fit.cuts[0], giveUp[1] - fit.cuts[1]};
        const int canGive = left[0] + left[1];
        if (canGive <= 0)
            break;
        const int more = std::min(form.height() - roomHeight, canGive);
        const int first = int(qint64(more) * left[0] / canGive);
        fit.cuts[0] += first;
        fit.cuts[1] += more - first;
        form = measure(fit.cuts);
    }
    int width = form.width();
    int height = form.height();
    if (height > roomHeight) {
        fit.scrollsVertically = true;
        height = roomHeight;
        width += scrollBarExtent;
        if (!fit.scrollsHorizontally && width > room.width()) {
            fit.scrollsHorizontally = true;
            height -= scrollBarExtent;
        }
    }
    fit.size = QSize(std::min(width, room.width()),
                     height + (fit.scrollsHorizontally ? scrollBarExtent : 0));
    return fit;
}

} // namespace ork
