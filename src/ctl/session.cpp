#include "ctl/session.h"

#include "protocol/commandframe.h"

#include <QDateTime>
#include <QTimerEvent>

#include <algorithm>
#include <climits>

#include <csignal>

namespace ork::ctl {

QString signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    default:
        return QStringLiteral("signal %1").arg(signalNumber);
    }
}

namespace {

QString seconds(std::chrono::milliseconds time)
{
    return QString::number(double(time.count()) / 1000.0);
}

} // namespace

CtlSession::CtlSession(FrameLink& link, FrameSource& frames, std::chrono::milliseconds timeout,
                       OutputFormat format, Print print, QObject* parent)
    : QObject(parent), link_(link), frames_(frames), timeout_(timeout), format_(format),
      print_(std::move(print))
{
}

void CtlSession::arm(QBasicTimer& timer, std::chrono::milliseconds interval)
{
    timer.start(int(std::min<std::chrono::milliseconds::rep>(interval.count(), INT_MAX)), this);
}

void CtlSession::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == timer_.timerId()) {
        timer_.stop();
        timeUp();
    } else if (event->timerId() == deadlineTimer_.timerId()) {
        deadlineTimer_.stop();
        deadlinePassed();
    } else {
        QObject::timerEvent(event);
    }
}

void CtlSession::start()
{
    // Only now: a session made ready while another runs must not hear its answers.
    if (!linkLeftToOwner_) {
        connect(&link_, &FrameLink::answersArrived, this, &CtlSession::handleAnswers);
        connect(&link_, &FrameLink::frameWritten, this, &CtlSession::flushSentLine);
        connect(&link_, &FrameLink::lost, this, &CtlSession::linkLost);
    }
    if (!frames_.knownWhole())
        connect(&frames_, &FrameSource::moreKnown, this, [this] {
            if (!finished_ && awaiting_ == Awaiting::Nothing)
                sendNext();
        });
    if (deadline_.count() > 0)
        arm(deadlineTimer_, deadline_);
    sendNext();
}

void CtlSession::setDeadline(std::chrono::milliseconds deadline, std::chrono::milliseconds shown)
{
    deadline_ = deadline;
    shownDeadline_ = shown.count() > 0 ? shown : deadline;
}

QString CtlSession::frameName() const
{
    const std::optional<qsizetype> total = frames_.total();
    return total ? QStringLiteral("frame %1 of %2").arg(sent_).arg(*total)
                 : QStringLiteral("frame %1").arg(sent_);
}

void CtlSession::sendNext()
{
    const FrameSource::Next next = frames_.next();
    switch (next.status) {
    case FrameSource::Next::Status::End:
        finish(int(ExitCode::Ok));
        return;
    case FrameSource::Next::Status::Failed:
        finish(int(ExitCode::BadInput), next.error);
        return;
    case FrameSource::Next::Status::Pending:
        // The source says when it knows more.
        return;
    case FrameSource::Next::Status::Frame:
        break;
    }
    current_ = next.frame;
    ++sent_;
    const qsizetype sending = sent_;
    // Set before sending: the USB link may hear the answer while it still sends.
    awaiting_ = Awaiting::Receipt;
    queryOutstanding_ = false;
    cameInstead_.clear();
    timer_.stop();
    mayBeSpeaking_ = mayBeSpeaking_ || makesTheChipSpeak(current_.frame);
    send(current_.frame);
    // The wait starts once the frame is out (the USB link returns after the
    // bridge took every report), unless its answer came meanwhile.
    if (!finished_ && sent_ == sending && awaiting_ == Awaiting::Receipt)
        arm(timer_, timeout_ + link_.sendingTime(current_.frame.size()));
}

void CtlSession::send(const QByteArray& frame)
{
    flushSentLine();
    // Its line is written once it is printed, after the frame has gone.
    unsentFrame_ = frame;
    unsentAt_ = QDateTime::currentDateTimeUtc();
    {
        sending_ = true;
        // A long frame leaves the serial port in two writes, as the window's text frames do.
        link_.send(frame, FrameWrites::LongInTwo);
        sending_ = false;
    }
    if (signalWhileSending_)
        interrupt(*std::exchange(signalWhileSending_, std::nullopt));
}

void CtlSession::flushSentLine()
{
    if (unsentAt_.isValid())
        print_(format_.frameSent(std::exchange(unsentAt_, QDateTime()), unsentFrame_));
}

void CtlSession::linkLost(const QString& reason)
{
    finish(int(ExitCode::LinkLost), reason);
}

void CtlSession::handleAnswers(const QList<Answer>& answers)
{
    // An answer to a frame comes after the frame's bytes were written.
    flushSentLine();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Every answer of a read is shown, also those after the one that ends the run.
    for (const Answer& answer : answers) {
        print_(format_.answerReceived(now, answer));
        if (!finished_)
            handle(answer);
    }
}

void CtlSession::handle(const Answer& answer)
{
    const AnswerMeaning meaning = answer.meaning;
    if (meaning == AnswerMeaning::Refused && awaiting_ != Awaiting::Nothing) {
        finish(int(ExitCode::Refused),
               QStringLiteral("the chip on %1 refused %2 (45)").arg(link_.name(), frameName()));
        return;
    }
    const auto heard = [&] {
        const QString byte = hexByteText(answer.bytes);
        if (!byte.isEmpty() && !cameInstead_.contains(byte))
            cameInstead_ << byte;
    };
    switch (awaiting_) {
    case Awaiting::Nothing:
        return;
    case Awaiting::Receipt:
        if (meaning != AnswerMeaning::Received) {
            heard();
            return;
        }
        cameInstead_.clear();
        switch (current_.after) {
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
        arm(timer_, timeout_);
        return;
    case Awaiting::Idle:
        if (meaning == AnswerMeaning::Idle) {
            mayBeSpeaking_ = false;
            frameDone();
        } else if (meaning == AnswerMeaning::Speaking) {
            // Still speaking, as asked: wait on, asking again after the next silence.
            queryOutstanding_ = false;
            heardSpeaking_ = true;
            arm(timer_, timeout_);
        } else if (meaning != AnswerMeaning::Received) {
            heard();
        }
        return;
    case Awaiting::State:
        if (meaning == AnswerMeaning::Idle || meaning == AnswerMeaning::Speaking) {
            print_(format_.chipState(QDateTime::currentDateTimeUtc(), meaning));
            frameDone();
        } else {
            heard();
        }
        return;
    }
}

void CtlSession::frameDone()
{
    timer_.stop();
    awaiting_ = Awaiting::Nothing;
    sendNext();
}

void CtlSession::timeUp()
{
    if (awaiting_ == Awaiting::Idle && !queryOutstanding_) {
        // The 4F that ends speaking may have been lost: ask.
        queryOutstanding_ = true;
        arm(timer_, timeout_);
        send(controlFrame(CommandCode::StatusQuery));
        return;
    }
    const QString what = awaiting_ == Awaiting::Idle    ? QStringLiteral("the status query")
                         : awaiting_ == Awaiting::State ? QStringLiteral("the chip's state")
                                                        : frameName();
    QString reason = QStringLiteral("no answer to %1 from %2 within %3 s")
                         .arg(what, link_.name(), seconds(timeout_));
    if (!cameInstead_.isEmpty())
        reason += QStringLiteral(" (came instead: %1)").arg(cameInstead_.join(u", "));
    finish(int(ExitCode::NoAnswer), reason);
}

void CtlSession::deadlinePassed()
{
    // `wait` sends status queries only: what it waited for is the chip's idle.
    const bool waitingForIdle = current_.frame == controlFrame(CommandCode::StatusQuery);
    QString what;
    switch (awaiting_) {
    case Awaiting::Nothing:
        what = QStringLiteral("the text was still being read");
        break;
    case Awaiting::Receipt:
        what = waitingForIdle ? QStringLiteral("the status query was not answered yet")
                              : QStringLiteral("%1 was not answered yet").arg(frameName());
        break;
    case Awaiting::Idle:
        if (!waitingForIdle)
            what = QStringLiteral("the chip still spoke %1").arg(frameName());
        else if (heardSpeaking_)
            what = QStringLiteral("waited for the chip to be idle, and it still answered 4E "
                                  "(speaking) to the status query");
        else
            what = QStringLiteral("waited for the chip to be idle, and no 4F came");
        break;
    case Awaiting::State:
        what = QStringLiteral("the chip's state had not come");
        break;
    }
    QString reason = QStringLiteral("--deadline %1 s passed on %2: %3")
                         .arg(seconds(shownDeadline_), link_.name(), what);
    // Given up on, the chip is not left speaking.
    if (mayBeSpeaking_ && !sending_) {
        send(controlFrame(CommandCode::Stop));
        reason += QStringLiteral("; sent 停止");
    }
    finish(int(ExitCode::NoAnswer), reason);
}

void CtlSession::interrupt(int signalNumber)
{
    if (finished_)
        return;
    if (sending_) {
        // Mid-frame (the USB link runs events while it sends): after the frame.
        signalWhileSending_ = signalNumber;
        return;
    }
    QString reason = QStringLiteral("stopped by %1").arg(signalName(signalNumber));
    if (mayBeSpeaking_) {
        // Queued behind the frame on the wire, so that one stays whole.
        send(controlFrame(CommandCode::Stop));
        reason += QStringLiteral(": sent 停止 to %1").arg(link_.name());
    }
    finish(128 + signalNumber, reason);
}

void CtlSession::finish(int status, const QString& reason)
{
    if (finished_)
        return;
    finished_ = true;
    awaiting_ = Awaiting::Nothing;
    timer_.stop();
    deadlineTimer_.stop();
    if (tellFinished_)
        tellFinished_(status, reason);
    else
        emit finished(status, reason);
}

} // namespace ork::ctl
