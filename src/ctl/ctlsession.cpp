/*
 * Steps through a list of frames as a small state machine. sendNext() sends the current frame and
 * sets what is awaited, the link's answers go through handle(), and frameDone() moves on to the
 * next frame. One single-shot timer bounds every wait, and finish() ends the run with the first
 * outcome reached. The link must be open before start(), and its signals may arrive while a send
 * is still running, so state is set before each send.
 */
#include "ctl/ctlsession.h"

#include "protocol/commandframe.h"

#include <QDateTime>

namespace ork::ctl {

CtlSession::CtlSession(CtlLink& link, QList<PlannedFrame> frames, std::chrono::milliseconds timeout,
                       OutputFormat format, Print print, QObject* parent)
    : QObject(parent), link_(link), frames_(std::move(frames)), timeout_(timeout), format_(format),
      print_(std::move(print))
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &CtlSession::timeUp);
    connect(&link_, &CtlLink::answersArrived, this, &CtlSession::handleAnswers);
    connect(&link_, &CtlLink::lost, this,
            [this](const QString& reason) { finish(ExitCode::LinkLost, reason); });
}

void CtlSession::start()
{
    sendNext();
}

void CtlSession::sendNext()
{
    if (next_ >= frames_.size()) {
        finish(ExitCode::Ok);
        return;
    }
    // Answers heard during send() may complete this frame and send the next, leaving next_ at 1
    // while this call still holds 0. Comparing the two afterwards keeps this call from restarting
    // the timer that now belongs to the later frame.
    const qsizetype sending = next_;
    const QByteArray& frame = frames_[sending].frame;
    // Set before sending: the USB link may hear the answer while it still sends.
    awaiting_ = Awaiting::Receipt;
    queryOutstanding_ = false;
    timer_.stop();
    send(frame);
    // The wait starts once the frame is out (the USB link returns after the
    // bridge took every report), unless its answer came meanwhile.
    if (!finished_ && next_ == sending && awaiting_ == Awaiting::Receipt)
        timer_.start(timeout_ + link_.sendingTime(frame.size()));
}

void CtlSession::send(const QByteArray& frame)
{
    // Printed before the link gets the frame, since an answer heard during the transmission would
    // otherwise be shown ahead of it.
    print_(format_.frameSent(QDateTime::currentDateTime(), frame));
    link_.send(frame);
}

void CtlSession::handleAnswers(const QList<Answer>& answers)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Every answer of a read is shown, also those after the one that ends the run.
    for (const Answer& answer : answers) {
        print_(format_.answerReceived(now, answer));
        if (!finished_)
            handle(answerMeaning(answer.byte));
    }
}

void CtlSession::handle(AnswerMeaning meaning)
{
    // A refusal ends the run whichever answer is awaited, but is ignored when nothing is. next_
    // counts from 0, so the first of three frames is reported as "frame 1 of 3".
    if (meaning == AnswerMeaning::Refused && awaiting_ != Awaiting::Nothing) {
        finish(ExitCode::Refused, QStringLiteral("the chip refused frame %1 of %2 (45)")
                                      .arg(next_ + 1)
                                      .arg(frames_.size()));
        return;
    }
    switch (awaiting_) {
    case Awaiting::Nothing:
        return;
    case Awaiting::Receipt:
        // Until the receipt comes, an idle or speaking answer is taken as left over from earlier
        // and does not complete this frame.
        if (meaning != AnswerMeaning::Received)
            return;
        switch (frames_[next_].after) {
        case AfterFrame::Receipt:
            frameDone();
            return;
        case AfterFrame::Idle:
            awaiting_ = Awaiting::Idle;
            break;
        case AfterFrame::State:
            awaiting_ = Awaiting::State;
            break;
        }
        // The receipt ends the first wait; the second gets the full timeout anew, without sending
        // time because the frame is already out.
        timer_.start(timeout_);
        return;
    case Awaiting::Idle:
        if (meaning == AnswerMeaning::Idle) {
            frameDone();
        } else if (meaning == AnswerMeaning::Speaking) {
            // Still speaking, as asked: wait on, asking again after the next silence.
            queryOutstanding_ = false;
            timer_.start(timeout_);
        }
        return;
    case Awaiting::State:
        if (meaning == AnswerMeaning::Idle || meaning == AnswerMeaning::Speaking) {
            print_(format_.chipState(QDateTime::currentDateTime(), meaning));
            frameDone();
        }
        return;
    }
}

// The state is cleared and next_ advanced before sendNext(), which may come back here through
// answers heard while it sends.
void CtlSession::frameDone()
{
    timer_.stop();
    awaiting_ = Awaiting::Nothing;
    ++next_;
    sendNext();
}

// Silence while waiting for idle is not yet an error: the first timeout sends a status query, and
// only a second one without an answer ends the run. With a timeout of 5000 ms, the query goes out
// after 5 s and the run fails after 10 s. Any other wait fails at its first timeout.
void CtlSession::timeUp()
{
    const double seconds = double(timeout_.count()) / 1000.0;
    if (awaiting_ == Awaiting::Idle && !queryOutstanding_) {
        // The 4F that ends speaking may have been lost: ask.
        queryOutstanding_ = true;
        // Started before the query is sent: if the idle answer comes during the send, frameDone()
        // stops this timer, whereas a start afterwards would leave it running for a frame already
        // done.
        timer_.start(timeout_);
        send(controlFrame(CommandCode::StatusQuery));
        return;
    }
    const QString what = awaiting_ == Awaiting::Idle ? QStringLiteral("the status query")
                         : awaiting_ == Awaiting::State
                             ? QStringLiteral("the chip's state")
                             : QStringLiteral("frame %1 of %2").arg(next_ + 1).arg(frames_.size());
    finish(ExitCode::NoAnswer,
           QStringLiteral("no answer to %1 within %2 s").arg(what).arg(seconds));
}

// The first outcome wins. finished_ is set before the signal, so a slot that causes another call
// gets no second signal.
void CtlSession::finish(ExitCode code, const QString& reason)
{
    if (finished_)
        return;
    finished_ = true;
    awaiting_ = Awaiting::Nothing;
    timer_.stop();
    emit finished(code, reason);
}

} // namespace ork::ctl
