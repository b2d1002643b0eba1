#pragma once

#include "core/logannouncer.h"

#include <QObject>
#include <QTimer>

class QLabel;
class QStatusBar;
class QWidget;

namespace ork {

// Tells a screen reader what the work log says, as LogAnnouncer decides,
// through a notification label in a status bar of the window: Orca speaks a
// notification each time it is shown, and leaves the focus where it is. The
// status bar takes no room and is not drawn: nothing of the window changes.
class Announcer : public QObject {
    Q_OBJECT
public:
    // Puts its status bar in `window`; a steady clock unless one is given.
    explicit Announcer(QWidget* window, LogAnnouncer::Clock clock = {});
    ~Announcer() override;

    void addFrame(QByteArrayView frame);
    void addLines(QStringView text, LineWeight weight);
    void setProgress(const QString& text);
    void endProgress();
    // Drops what waits to be said.
    void discard();

    // The label a screen reader hears.
    QLabel* label() const { return label_; }

signals:
    void announced(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void schedule();
    void announceDue();

    LogAnnouncer core_;
    QTimer timer_;
    QStatusBar* bar_ = nullptr;
    QLabel* label_ = nullptr;
};

} // namespace ork
