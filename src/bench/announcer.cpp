#include "bench/announcer.h"

#include "bench/accessiblespeech.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QStatusBar>

namespace ork {

namespace {

LogAnnouncer::Clock steadyClock()
{
    return [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    };
}

} // namespace

Announcer::Announcer(QWidget* window, LogAnnouncer::Clock clock)
    : QObject(window), core_(clock ? std::move(clock) : steadyClock())
{
    // Marked before it has a parent: nothing has asked for its interface yet.
    label_ = new QLabel;
    label_->setObjectName(QStringLiteral("announcement"));
    markAsNotification(label_);
    bar_ = new QStatusBar(window);
    bar_->setObjectName(QStringLiteral("announcements"));
    bar_->setSizeGripEnabled(false);
    // A permanent widget: showMessage would hide and show it again.
    bar_->addPermanentWidget(label_);
    // Shown, as a reader needs, but of no size and in no layout.
    bar_->setGeometry(0, 0, 0, 0);
    bar_->show();
    label_->hide();

    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &Announcer::announceDue);
    QCoreApplication::instance()->installEventFilter(this);
}

Announcer::~Announcer() = default;

void Announcer::addFrame(QByteArrayView frame)
{
    core_.addFrame(frame);
    schedule();
}

void Announcer::addLines(QStringView text, LineWeight weight)
{
    core_.addLines(text, weight);
    schedule();
}

void Announcer::setProgress(const QString& text)
{
    core_.setProgress(text);
    schedule();
}

void Announcer::endProgress()
{
    core_.endProgress();
    schedule();
}

void Announcer::discard()
{
    core_.discard();
    timer_.stop();
}

bool Announcer::eventFilter(QObject* watched, QEvent* event)
{
    // Orca stops speaking at a key or a mouse button pressed, in the window
    // or in a box of its own.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress) &&
        watched->isWidgetType()) {
        core_.speechCutShort();
        schedule();
    }
    return false;
}

void Announcer::schedule()
{
    const std::optional<std::chrono::milliseconds> due = core_.due();
    if (!due) {
        timer_.stop();
        return;
    }
    // At the soonest on the next turn of the event loop, so that what one
    // handler writes (an echo and the line that it did not go out) is said
    // together.
    const auto wait = int(due->count());
    if (!timer_.isActive() || timer_.remainingTime() > wait)
        timer_.start(wait);
}

void Announcer::announceDue()
{
    const QString text = core_.take();
    if (!text.isEmpty()) {
        // Shown again with the new text: that is what a reader announces
        // (a text changed on a shown label is not).
        label_->hide();
        label_->setText(text);
        label_->show();
        emit announced(text);
    }
    schedule();
}

} // namespace ork
