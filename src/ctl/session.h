#pragma once

#include "ctl/commandline.h"
#include "ctl/framesource.h"
#include "ctl/output.h"
#include "link/framelink.h"

#include <QBasicTimer>
#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

namespace ork::ctl {

// "SIGINT" for SIGINT.
QString signalName(int signalNumber);

// Sends a source's frames one after the other on an open link, each once the
// chip has answered what the previous one waits for, and prints every frame
// and answer. Driven by the link's answers, the source and timers; never sleeps.
class CtlSession : public QObject {
    Q_OBJECT
public:
    using Print = std::function<void(const QString& lines)>;

    CtlSession(FrameLink& link, FrameSource& frames, std::chrono::milliseconds timeout,
               OutputFormat format, Print print, QObject* parent = nullptr);

    // The whole run ends with NoAnswer once this has passed; `shown` is the
    // deadline the message names (a run's, of which this is what is left).
    void setDeadline(std::chrono::milliseconds deadline, std::chrono::milliseconds shown = {});
    // Connects to the link and sends the first frame.
    void start();
    // For an owner that hears the link once for the many sessions it runs
    // one after the other: start() connects to nothing of the link, and the
    // owner hands the session under way what the link says.
    void leaveTheLinkToOwner() { linkLeftToOwner_ = true; }
    // The owner's call in place of finished(), with no connection made.
    using Finished = std::function<void(int status, const QString& reason)>;
    void tellFinishedTo(Finished tell) { tellFinished_ = std::move(tell); }
    // What the link says, handed on by such an owner (or heard directly).
    void handleAnswers(const QList<Answer>& answers);
    void linkLost(const QString& reason);
    // SIGINT, SIGTERM or SIGHUP: a chip that may still speak is sent 停止
    // after the frame being written, and the run ends with 128 + the signal.
    void interrupt(int signalNumber);
    // Prints the line of the last frame sent if it is still waiting for its
    // bytes to be written (after a close that drained them).
    void flushSentLine();

signals:
    // Once, with the exit status and, when it is not 0, one line saying why.
    void finished(int status, const QString& reason);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    enum class Awaiting { Nothing, Receipt, Idle, State };

    void sendNext();
    void send(const QByteArray& frame);
    void handle(const Answer& answer);
    void timeUp();
    void deadlinePassed();
    void finish(int status, const QString& reason = {});
    void frameDone();
    void arm(QBasicTimer& timer, std::chrono::milliseconds interval);
    QString frameName() const;

    FrameLink& link_;
    FrameSource& frames_;
    bool linkLeftToOwner_ = false;
    Finished tellFinished_;
    PlannedFrame current_;
    qsizetype sent_ = 0; // frames of the source sent so far
    std::chrono::milliseconds timeout_;
    std::chrono::milliseconds deadline_{0};
    std::chrono::milliseconds shownDeadline_{0};
    OutputFormat format_;
    Print print_;
    // Single-shot, as QTimer would be: a session a command, and a timer
    // object each would be made and torn down at every frame of a run.
    QBasicTimer timer_;
    QBasicTimer deadlineTimer_;
    Awaiting awaiting_ = Awaiting::Nothing;
    // The frame of the "---->" line still to print, once its bytes are written.
    QByteArray unsentFrame_;
    QDateTime unsentAt_;      // invalid: nothing to print
    QStringList cameInstead_; // answers heard while awaiting one that did not come
    bool queryOutstanding_ = false;
    bool heardSpeaking_ = false; // a 4E came while awaiting idle
    bool mayBeSpeaking_ = false;
    bool sending_ = false;
    std::optional<int> signalWhileSending_;
    bool finished_ = false;
};

} // namespace ork::ctl
