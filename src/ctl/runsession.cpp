#include "ctl/runsession.h"

#include <QDateTime>

namespace ork::ctl {

LineInput::LineInput(std::unique_ptr<TextInput> input, QObject* parent)
    : QObject(parent), input_(std::move(input))
{
    connect(input_.get(), &TextInput::readable, this, &LineInput::readable);
}

LineInput::Next LineInput::next()
{
    for (;;) {
        if (const qsizetype end = held_.indexOf(QLatin1Char('\n')); end >= 0) {
            QString line = held_.first(end);
            held_.remove(0, end + 1);
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            return {Next::Status::Line, line};
        }
        // A bad byte ends the commands there: the line it is in is not run.
        if (!input_->failure().isEmpty())
            return {Next::Status::Failed, input_->failure()};
        if (input_->atEnd()) {
            if (held_.isEmpty())
                return {};
            return {Next::Status::Line, std::exchange(held_, QString())};
        }
        if (!input_->read(held_))
            return {Next::Status::Pending, {}};
    }
}

RunSession::RunSession(const CtlRequest& run, FrameLink& link, std::unique_ptr<LineInput> commands,
                       const QString& codeTablePath, OutputFormat format, Print print,
                       Print printError, std::function<QString(const OutputFormat&)> portsListing,
                       QObject* parent)
    : QObject(parent), run_(run), link_(link), commands_(std::move(commands)),
      codeTablePath_(codeTablePath), format_(format), print_(std::move(print)),
      printError_(std::move(printError)), portsListing_(std::move(portsListing))
{
    deadlineTimer_.setSingleShot(true);
    connect(&deadlineTimer_, &QTimer::timeout, this, &RunSession::deadlinePassed);
    // The link is heard here once for the whole run, not by each command's
    // session: what it says goes to the session under way (a finished one
    // hears no more, one made ready ahead nothing yet).
    connect(&link_, &FrameLink::answersArrived, this, [this](const QList<Answer>& answers) {
        if (session_)
            session_->handleAnswers(answers);
    });
    connect(&link_, &FrameLink::frameWritten, this, [this] {
        if (session_)
            session_->flushSentLine();
    });
    connect(&link_, &FrameLink::lost, this, [this](const QString& reason) {
        if (session_)
            session_->linkLost(reason);
    });
    connect(commands_.get(), &LineInput::readable, this, [this] {
        if (waitingForInput_)
            nextCommand();
        else if (session_)
            prepareAhead();
    });
}

RunSession::~RunSession() = default;

void RunSession::start()
{
    clock_.start();
    if (run_.deadline.count() > 0)
        deadlineTimer_.start(run_.deadline);
    nextCommand();
}

std::chrono::milliseconds RunSession::deadlineLeft() const
{
    return std::max(std::chrono::milliseconds(1),
                    run_.deadline - std::chrono::milliseconds(clock_.elapsed()));
}

std::optional<RunSession::Prepared> RunSession::readCommand()
{
    for (;;) {
        const LineInput::Next next = commands_->next();
        Prepared command;
        switch (next.status) {
        case LineInput::Next::Status::Pending:
            return std::nullopt;
        case LineInput::Next::Status::Failed:
            command.kind = Prepared::Kind::BadInput;
            command.lineNumber = ++linesRead_;
            command.error = next.text;
            return command;
        case LineInput::Next::Status::End:
            command.kind = Prepared::Kind::End;
            return command;
        case LineInput::Next::Status::Line:
            break;
        }
        command.lineNumber = ++linesRead_;
        command.line = next.text.trimmed();
        if (command.line.isEmpty() || command.line.startsWith(QLatin1Char('#')))
            continue;
        // A rig repeats its lines ("stop", "wait"): a line read as the one
        // before it was reads the same.
        if (!lastParsed_ || lastParsedLine_ != command.line) {
            lastParsed_ = parseRunLine(run_, command.line);
            lastParsedLine_ = command.line;
            lastPlan_.reset();
        }
        const CommandLine& parsed = *lastParsed_;
        if (parsed.status != CommandLine::Status::Run) {
            command.kind = Prepared::Kind::Refused;
            command.error = parsed.error;
        } else if (parsed.request.command == Command::Ports) {
            command.kind = Prepared::Kind::Ports;
        } else {
            command.request = parsed.request;
            const Command what = parsed.request.command;
            if (what == Command::Say || what == Command::CacheStore) {
                command.frames = makeFrameSource(parsed.request, link_.maxTextBytes(),
                                                 codeTablePath_, command.error);
            } else {
                // Frames of their words alone: the same line plans the same frames.
                if (!lastPlan_)
                    lastPlan_ =
                        planFrames(parsed.request, {}, link_.maxTextBytes(), codeTablePath_);
                if (lastPlan_->isValid())
                    command.frames = std::make_unique<PlannedFrames>(lastPlan_->frames);
                else
                    command.error = lastPlan_->error;
            }
            command.kind = command.frames ? Prepared::Kind::Frames : Prepared::Kind::Refused;
            if (command.frames && !run_.dryRun) {
                command.session = std::make_unique<CtlSession>(
                    link_, *command.frames, parsed.request.timeout, format_,
                    [this](const QString& lines) { print(lines); });
                command.session->leaveTheLinkToOwner();
                command.session->tellFinishedTo(
                    [this](int status, const QString& reason) { sessionFinished(status, reason); });
            }
        }
        return command;
    }
}

void RunSession::prepareAhead()
{
    if (!prepared_ && !finished_)
        prepared_ = readCommand();
}

void RunSession::nextCommand()
{
    waitingForInput_ = false;
    while (!finished_) {
        std::optional<Prepared> command = std::exchange(prepared_, std::nullopt);
        if (!command)
            command = readCommand();
        if (!command) {
            printDone();
            waitingForInput_ = true;
            return;
        }
        lineNumber_ = command->lineNumber;
        line_ = command->line;
        switch (command->kind) {
        case Prepared::Kind::End:
            if (failures_ > 0)
                finish(firstFailure_, QStringLiteral("%1 of the commands failed, the first at %2")
                                          .arg(failures_)
                                          .arg(firstReason_));
            else
                finish(firstFailure_, firstReason_);
            return;
        case Prepared::Kind::BadInput:
            commandDone(int(ExitCode::BadInput), command->error);
            // Nothing after a bad byte is run.
            finish(firstFailure_, firstReason_);
            return;
        case Prepared::Kind::Refused:
            commandDone(int(ExitCode::BadInput), command->error);
            continue;
        case Prepared::Kind::Ports:
            print(portsListing_(format_));
            commandDone(int(ExitCode::Ok), {});
            continue;
        case Prepared::Kind::Frames:
            break;
        }
        frames_ = std::move(command->frames);
        session_ = std::move(command->session);
        if (runCommand())
            return;
    }
}

bool RunSession::runCommand()
{
    if (run_.dryRun) {
        // Nothing of the commands before this one is on the stack.
        disposableFrames_.clear();
        framesConnection_ = connect(frames_.get(), &FrameSource::moreKnown, this, [this] {
            if (printFrames())
                continueLater();
        });
        const bool ended = printFrames();
        printDone();
        return !ended;
    }
    deadlineTimer_.stop();
    if (run_.deadline.count() > 0)
        session_->setDeadline(deadlineLeft(), run_.deadline);
    starting_ = true;
    session_->start();
    starting_ = false;
    // Said by now, unless the frame waits for its text.
    printDone();
    // The next line is read while the chip answers this one, so that it
    // goes out as soon as the answer is in.
    prepareAhead();
    // Now that the frame is out, the sessions before the one that just
    // ended go, unless one of them may still be on the stack: this command
    // ended as it started, or an answer came in a loop run inside a send.
    if (session_ && inFinished_ <= 1) {
        disposable_.clear();
        disposableFrames_.clear();
    }
    return true;
}

void RunSession::sessionFinished(int status, const QString& reason)
{
    // The next command goes out from here, inside the answer that ended
    // this one; the stack unwinds with each answer read.
    ++inFinished_;
    commandDone(status, reason);
    // A command that ends as it starts (a text its code table can't
    // encode) lets the next wait for the loop, so the stack stays flat.
    if (starting_)
        continueLater();
    else
        nextCommand();
    --inFinished_;
}

void RunSession::continueLater()
{
    // The next line on the next turn of the loop: the stack never grows with
    // the commands.
    if (!finished_)
        QMetaObject::invokeMethod(this, &RunSession::nextCommand, Qt::QueuedConnection);
}

bool RunSession::printFrames()
{
    for (;;) {
        const FrameSource::Next next = frames_->next();
        switch (next.status) {
        case FrameSource::Next::Status::Frame:
            print(format_.frameSent(QDateTime::currentDateTimeUtc(), next.frame.frame));
            continue;
        case FrameSource::Next::Status::Pending:
            return false;
        case FrameSource::Next::Status::Failed:
            commandDone(int(ExitCode::BadInput), next.error);
            return true;
        case FrameSource::Next::Status::End:
            commandDone(int(ExitCode::Ok), {});
            return true;
        }
    }
}

void RunSession::commandDone(int status, const QString& reason)
{
    if (session_) {
        session_->flushSentLine();
        // The session may still be on the stack (its finished() brought us
        // here): no longer the one under way, it hears no more of the link,
        // and goes once the next command's frame is out.
        if (retired_)
            disposable_.push_back(std::move(retired_));
        retired_ = std::move(session_);
    }
    if (frames_) {
        // Its only connection to the run (a dry run's), dropped by its handle.
        disconnect(framesConnection_);
        if (retiredFrames_)
            disposableFrames_.push_back(std::move(retiredFrames_));
        retiredFrames_ = std::move(frames_);
    }
    if (finished_)
        return;
    const QString said =
        reason.isEmpty() ? QString() : QStringLiteral("line %1: %2").arg(lineNumber_).arg(reason);
    if (format_.isJson()) {
        // Written with whatever is printed next, so that the next frame goes
        // out first; always before the run waits for anything.
        printDone();
        done_ = Done{QDateTime::currentDateTimeUtc(), lineNumber_, line_, status, said};
    }
    if (status != int(ExitCode::Ok)) {
        ++failures_;
        if (firstFailure_ == 0) {
            firstFailure_ = status;
            firstReason_ = said;
        }
        // A signal, a lost link or the deadline end the run whatever --keep-going says.
        const bool endsTheRun = status > 128 || status == int(ExitCode::LinkLost) ||
                                (run_.deadline.count() > 0 && deadlineLeft().count() <= 1);
        if (!run_.keepGoing || endsTheRun) {
            finish(status, said);
            return;
        }
        printDone();
        printError_(said);
    }
    if (run_.deadline.count() > 0)
        deadlineTimer_.start(deadlineLeft());
}

void RunSession::deadlinePassed()
{
    if (session_ || finished_)
        return; // the command's own deadline says it
    finish(int(ExitCode::NoAnswer),
           QStringLiteral("--deadline %1 s passed while the next command was awaited")
               .arg(double(run_.deadline.count()) / 1000.0));
}

void RunSession::interrupt(int signalNumber)
{
    if (finished_)
        return;
    if (session_) {
        session_->interrupt(signalNumber);
        return;
    }
    finish(128 + signalNumber, QStringLiteral("stopped by %1").arg(signalName(signalNumber)));
}

void RunSession::flushSentLine()
{
    if (session_)
        session_->flushSentLine();
}

void RunSession::print(const QString& lines)
{
    printDone();
    print_(lines);
}

void RunSession::printDone()
{
    if (const std::optional<Done> done = std::exchange(done_, std::nullopt))
        print_(
            format_.commandDone(done->at, done->line, done->command, done->status, done->reason));
}

void RunSession::finish(int status, const QString& reason)
{
    if (finished_)
        return;
    printDone();
    finished_ = true;
    deadlineTimer_.stop();
    emit finished(status, reason);
}

} // namespace ork::ctl
