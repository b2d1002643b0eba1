/*
 * Sets the application's cursor flash time to zero when a single-shot timer runs out, and puts it
 * back at the next input. An event filter on the application sees that input and restarts the
 * timer; stopped_ tells whether the saved flash time is in force.
 */
#include "bench/caretblink.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

namespace ork {

CaretBlinkTimeout::CaretBlinkTimeout(QObject* parent, std::chrono::milliseconds idleTime)
    : QObject(parent)
{
    idle_.setSingleShot(true);
    idle_.setInterval(idleTime);
    connect(&idle_, &QTimer::timeout, this, &CaretBlinkTimeout::stopBlinking);
    QCoreApplication::instance()->installEventFilter(this);
    idle_.start();
}

CaretBlinkTimeout::~CaretBlinkTimeout()
{
    // The flash time belongs to the whole application and would stay at zero after this object is
    // gone.
    blinkAgain();
}

bool CaretBlinkTimeout::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        blinkAgain();
        // Restarted once per input, not per event of it.
        idle_.start();
        break;
    default:
        break;
    }
    return false;
}

void CaretBlinkTimeout::stopBlinking()
{
    QStyleHints* hints = QGuiApplication::styleHints();
    // A desktop that does not blink has nothing to stop.
    if (stopped_ || hints->cursorFlashTime() <= 0)
        return;
    // Saved before it is overwritten; blinkAgain reads it only while stopped_ is set.
    desktopFlashTime_ = hints->cursorFlashTime();
    stopped_ = true;
    hints->setCursorFlashTime(0);
}

void CaretBlinkTimeout::blinkAgain()
{
    if (!stopped_)
        return;
    stopped_ = false;
    QGuiApplication::styleHints()->setCursorFlashTime(desktopFlashTime_);
}

} // namespace ork
