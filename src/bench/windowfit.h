#pragma once

#include <QSize>

#include <array>
#include <functional>

namespace ork {

// How the window fits the area a screen leaves it: at its layout's natural
// size where there is room; otherwise two boxes give up height first, and
// what still does not fit scrolls.
struct WindowFit {
    // The window's client size.
    QSize size;
    // Pixels each giving box is made shorter than its natural height.
    std::array<int, 2> cuts{};
    bool scrollsVertically = false;
    bool scrollsHorizontally = false;

    bool operator==(const WindowFit&) const = default;
};

// The form's least size with each box made shorter by so many pixels.
using FormMeasure = std::function<QSize(std::array<int, 2> cuts)>;

// `giveUp`: how much height each of the two boxes can give up (its natural
// less its least height), shared out in proportion to what is left; `room`:
// the client area the screen leaves the window; `scrollBarExtent`: what a
// scroll bar takes. A box's cut need not shorten the form by as much (a
// taller control beside it keeps the row), so the form is measured again
// after each cut.
WindowFit fitWindow(const FormMeasure& measure, std::array<int, 2> giveUp, QSize room,
                    int scrollBarExtent);

} // namespace ork
