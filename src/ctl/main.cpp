// ork7350ctl: the bench's frames from a shell, for scripts and test rigs.

#include "core/terminationsignals.h"
#include "ctl/frameplan.h"
#include "ctl/framesource.h"
#include "ctl/localetext.h"
#include "ctl/portlisting.h"
#include "ctl/promptplay.h"
#include "ctl/prompts.h"
#include "ctl/runsession.h"
#include "ctl/session.h"
#include "files/safefile.h"
#include "link/framelink.h"
#include "link/portnumberstore.h"
#include "synthesis/codetablefile.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace ork::ctl;

namespace {

const char* const programName = "ork7350ctl";

// Standard output and error in the locale's encoding, and the --log file.
class Printer {
public:
    explicit Printer(QByteArray encoding) : encoding_(std::move(encoding)) {}

    // Appends to `path`, never through a link (in the file's place or in any
    // folder on the way), only to a regular file, and only to the user's own.
    std::optional<QString> openLog(const QString& path)
    {
        logPath_ = path;
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        const QString folderPath = slash < 0 ? QStringLiteral(".") : path.left(slash + 1);
        const QString name = path.mid(slash + 1);
        ork::FolderWalk walk;
        walk.lastMustBeOwn = false;
        ork::PathResult folder = ork::openFolderWithoutLinks(AT_FDCWD, folderPath, walk);
        if (!folder.isOpen())
            return QStringLiteral("can't write --log %1: %2 %3")
                .arg(path, folder.where, folder.reason());
        if (name.isEmpty() || name == u"." || name == u"..")
            return QStringLiteral("can't write --log %1: not a regular file").arg(path);
        ork::PathResult file = ork::openForAppending(folder.descriptor.get(), name, path, 0600);
        if (!file.isOpen())
            return QStringLiteral("can't write --log %1: %2")
                .arg(path, file.problem == ork::PathProblem::NotRegular
                               ? QStringLiteral("not a regular file")
                               : file.reason());
        log_ = std::move(file.descriptor);
        return std::nullopt;
    }

    // Why the log stopped, once a write to it failed.
    const std::optional<QString>& logFailure() const { return logFailure_; }

    void out(const QString& lines)
    {
        write(stdout, lines);
        toLog(lines);
    }

    void error(const QString& reason)
    {
        const QString line = QStringLiteral("%1: %2\n").arg(QLatin1String(programName), reason);
        write(stderr, line);
        toLog(OutputFormat::stamped(QDateTime::currentDateTime(), line));
    }

private:
    void write(std::FILE* stream, const QString& text)
    {
        const QByteArray bytes = encodeForOutput(text, encoding_);
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
        // Standard output goes once the loop has nothing more to do (see
        // main), in one write for the lines of a turn.
        if (stream != stdout)
            std::fflush(stream);
    }

    void toLog(const QString& lines)
    {
        if (!log_.isValid() || logFailure_ || lines.isEmpty())
            return;
        // A full disk ends the log, not the run; it says so once, and the run
        // does not end with 0.
        if (const int error = ork::appendWhole(log_.get(), lines.toUtf8())) {
            logFailure_ = QStringLiteral("can't write --log %1: %2; the log stops here")
                              .arg(logPath_, QString::fromLocal8Bit(std::strerror(error)));
            write(stderr, QStringLiteral("%1: %2\n").arg(QLatin1String(programName), *logFailure_));
        }
    }

    QByteArray encoding_;
    ork::Descriptor log_;
    QString logPath_;
    std::optional<QString> logFailure_;
};

QString codeTablePath()
{
    // Where the bench finds it; the name beside the program when it is nowhere.
    QString path = ork::findCodeTable(QCoreApplication::applicationDirPath());
    if (path.isEmpty())
        path = QDir(QCoreApplication::applicationDirPath()).filePath(ork::codeTableFileName);
    return path;
}

std::unique_ptr<ork::FrameLink> makeLink(const LinkChoice& choice)
{
    if (choice.usb)
        return std::make_unique<ork::UsbFrameLink>();
    return std::make_unique<ork::SerialFrameLink>(choice.serial);
}

// Opens the link. A serial line chosen by COM number first gets the device
// that holds the number now; when none does, nothing opens, and why.
std::optional<QString> openLink(ork::FrameLink& link, const LinkChoice& choice)
{
    auto* serial = qobject_cast<ork::SerialFrameLink*>(&link);
    if (serial && choice.serial.device.isEmpty()) {
        const int number = choice.serial.portNumber;
        const ork::ResolvedPort resolved = ork::resolveSystemPort(number);
        if (resolved.source == ork::ResolvedPort::Source::Nothing) {
            if (!resolved.reservedFor.isEmpty())
                return QStringLiteral("%1 is kept for %2, which is not plugged in (ork7350ctl "
                                      "ports lists the numbers)")
                    .arg(ork::portEntryName(number), resolved.reservedFor);
            return QStringLiteral("no serial device holds %1, nor is %2 set (ork7350ctl ports "
                                  "lists the numbers)")
                .arg(ork::portEntryName(number), ork::portEnvironmentVariable(number));
        }
        serial->setDevice(number, resolved.device);
    }
    return link.open();
}

// `run`: the commands of a file or of standard input on one open link.
template <typename ExitWith>
int runCommands(const CtlRequest& request, ork::FrameLink& link, Printer& printer,
                const OutputFormat& format, std::function<void(int)>& onSignal,
                const ExitWith& exitWith)
{
    QString error;
    std::unique_ptr<TextInput> input = TextInput::open(request.textFile, request.inputEncoding,
                                                       request.inputEncodingChosen, error);
    if (!input)
        return exitWith(int(ExitCode::BadInput), error);
    if (!request.dryRun) {
        const std::optional<QString> failure = openLink(link, request.link);
        if (const QString notice = ork::takePortSettingsNotice(); !notice.isEmpty())
            printer.error(QStringLiteral("%1: COM numbers kept for this run only").arg(notice));
        if (failure)
            return exitWith(int(ExitCode::LinkUnavailable), *failure);
    }
    int status = int(ExitCode::Ok);
    QString reason;
    RunSession session(
        request, link, std::make_unique<LineInput>(std::move(input)), codeTablePath(), format,
        [&](const QString& lines) { printer.out(lines); },
        [&](const QString& line) { printer.error(line); },
        [](const OutputFormat& listing) { return portsListing(ork::currentPortTable(), listing); });
    onSignal = [&](int signalNumber) { session.interrupt(signalNumber); };
    QObject::connect(&session, &RunSession::finished, qApp, [&](int code, const QString& why) {
        status = code;
        reason = why;
        QCoreApplication::exit(code);
    });
    QMetaObject::invokeMethod(&session, &RunSession::start, Qt::QueuedConnection);
    QCoreApplication::exec();
    onSignal = [](int) {};
    if (!request.dryRun) {
        link.close();
        session.flushSentLine();
        if (status > 128)
            reason += QStringLiteral("; %1 closed").arg(link.name());
    }
    return exitWith(status, reason);
}

// The run's outcome: its reason told on standard error, and the exit line
// (JSON or text); a log that failed turns a success into a lost link.
int finish(Printer& printer, const OutputFormat& format, int status, const QString& reason)
{
    if (!reason.isEmpty())
        printer.error(reason);
    QString outcome = reason;
    if (status == int(ExitCode::Ok) && printer.logFailure()) {
        status = int(ExitCode::LinkLost);
        outcome = *printer.logFailure();
    }
    printer.out(format.exit(QDateTime::currentDateTime(), status, outcome));
    return status;
}

// What check --play speaks: every prompt in turn, its speaking time printed.
struct PlayedPrompts {
    std::unique_ptr<FrameSource> frames;
    std::unique_ptr<PromptTimer> timer;
    int status = int(ExitCode::Ok);
};

// check and export: the prompts checked and printed, or written raw. The
// run's status when it ends here; check --play fills `played` and goes on.
template <typename ExitWith>
std::optional<int> checkPrompts(const CtlRequest& request, ork::FrameLink& link, Printer& printer,
                                const OutputFormat& format, const ExitWith& exitWith,
                                PlayedPrompts& played)
{
    const PromptRun run = runPrompts(request, link.maxTextBytes(), codeTablePath(), format);
    if (!run.error.isEmpty())
        return request.command == Command::Export ? (printer.error(run.error), run.status)
                                                  : exitWith(run.status, run.error);
    if (request.command == Command::Export) {
        std::fwrite(run.raw.constData(), 1, size_t(run.raw.size()), stdout);
        return std::fflush(stdout) == 0 ? run.status : int(ExitCode::BadInput);
    }
    printer.out(run.lines);
    if (!request.play)
        return exitWith(run.status, QString());
    played.status = run.status;
    played.frames = std::make_unique<PlannedFrames>(playFrames(run.checks));
    played.timer = std::make_unique<PromptTimer>(
        link, run.checks, format, [&printer](const QString& lines) { printer.out(lines); });
    return std::nullopt;
}

// What holds for the whole process, set before Qt starts.
void prepareProcess()
{
    // Output that nobody reads any more must not end the run with the port locked.
    std::signal(SIGPIPE, SIG_IGN);
    // A file size limit fails the log's write, which is told, instead of killing the run.
    ork::failWritesPastFileSizeLimit();
    // Without TZ glibc looks at /etc/localtime again for every time stamp,
    // three times a line; the zone read once serves the run.
    if (qEnvironmentVariableIsEmpty("TZ") && QFile::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", ":/etc/localtime");
    // Qt's own event dispatcher: a frame's turn takes fewer system calls than
    // with GLib's, which wakes itself for every notifier switched on or off.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
}

// The answer of a command line that runs nothing (help, completion, version,
// a mistake); nothing when it asks for a run.
std::optional<int> answerWithoutRunning(const CommandLine& commandLine,
                                        const QStringList& arguments, Printer& printer)
{
    switch (commandLine.status) {
    case CommandLine::Status::Help:
    case CommandLine::Status::Completion:
        printer.out(commandLine.help);
        return int(ExitCode::Ok);
    case CommandLine::Status::Version:
        printer.out(QStringLiteral("%1 %2\n").arg(QLatin1String(programName),
                                                  QStringLiteral(ORK7350_VERSION)) +
                    ork::codeTableReport(QCoreApplication::applicationDirPath()));
        return int(ExitCode::Ok);
    case CommandLine::Status::Error:
        printer.error(commandLine.error);
        // A rig reading JSON still gets the outcome.
        if (arguments.contains(QStringLiteral("--json")))
            printer.out(OutputFormat(true).exit(QDateTime::currentDateTime(),
                                                int(ExitCode::BadInput), commandLine.error));
        return int(ExitCode::BadInput);
    case CommandLine::Status::Run:
        break;
    }
    return std::nullopt;
}

// --dry-run: every frame printed as the source gives it, no device touched.
template <typename ExitWith>
int printFrames(FrameSource& frames, Printer& printer, const OutputFormat& format,
                const std::optional<int>& endedBy, const ExitWith& exitWith)
{
    QString reason;
    const auto printAll = [&] {
        for (;;) {
            const FrameSource::Next next = frames.next();
            switch (next.status) {
            case FrameSource::Next::Status::Frame:
                printer.out(format.frameSent(QDateTime::currentDateTime(), next.frame.frame));
                continue;
            case FrameSource::Next::Status::Pending:
                return;
            case FrameSource::Next::Status::Failed:
                reason = next.error;
                QCoreApplication::exit(int(ExitCode::BadInput));
                return;
            case FrameSource::Next::Status::End:
                QCoreApplication::exit(int(ExitCode::Ok));
                return;
            }
        }
    };
    QObject::connect(&frames, &FrameSource::moreKnown, qApp, printAll);
    QMetaObject::invokeMethod(qApp, printAll, Qt::QueuedConnection);
    const int status = QCoreApplication::exec();
    if (endedBy)
        reason = QStringLiteral("stopped by %1").arg(signalName(*endedBy));
    return exitWith(status, reason);
}

// The frames sent on the link, each answer awaited; `promptTimer` (check
// --play) prints the speaking times instead of every frame and answer.
template <typename ExitWith>
int sendFrames(const CtlRequest& request, ork::FrameLink& link, FrameSource& frames,
               const PromptTimer* promptTimer, int checkStatus, Printer& printer,
               const OutputFormat& format, std::function<void(int)>& onSignal,
               const std::optional<int>& endedBy, const ExitWith& exitWith)
{
    const std::optional<QString> failure = openLink(link, request.link);
    if (const QString notice = ork::takePortSettingsNotice(); !notice.isEmpty())
        printer.error(QStringLiteral("%1: COM numbers kept for this run only").arg(notice));
    if (failure)
        return exitWith(int(ExitCode::LinkUnavailable), *failure);
    if (endedBy) {
        link.close();
        return exitWith(128 + *endedBy, QStringLiteral("stopped by %1 before anything was sent; "
                                                       "%2 closed")
                                            .arg(signalName(*endedBy), link.name()));
    }

    int status = int(ExitCode::Ok);
    QString reason;
    CtlSession session(link, frames, request.timeout, format, [&](const QString& lines) {
        if (!promptTimer)
            printer.out(lines);
    });
    if (request.deadline.count() > 0)
        session.setDeadline(request.deadline);
    onSignal = [&](int signalNumber) { session.interrupt(signalNumber); };
    QObject::connect(&session, &CtlSession::finished, qApp, [&](int code, const QString& why) {
        status = code;
        reason = why;
        QCoreApplication::exit(code);
    });
    QMetaObject::invokeMethod(&session, &CtlSession::start, Qt::QueuedConnection);
    QCoreApplication::exec();
    // What is queued (the 停止 after a signal) leaves whole before the port closes.
    link.close();
    session.flushSentLine();
    // The session ends with this call; a later signal only ends the run.
    onSignal = [](int) {};
    if (status > 128)
        reason += QStringLiteral("; %1 closed").arg(link.name());
    if (status == int(ExitCode::Ok))
        status = checkStatus;
    return exitWith(status, reason);
}

} // namespace

int main(int argc, char* argv[])
{
    prepareProcess();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QLatin1String(programName));
    // The lines printed reach their reader before the tool waits for anything.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     [] { std::fflush(stdout); });

    // Qt reads arguments as UTF-8 whatever the locale says; the locale is what the terminal types.
    const QByteArray encoding = localeEncoding(::nl_langinfo(CODESET));
    Printer printer(encoding);
    QString argumentError;
    const std::optional<QStringList> arguments =
        decodeArguments(argc, argv, encoding, argumentError);
    if (!arguments) {
        printer.error(argumentError);
        return int(ExitCode::BadInput);
    }

    const CommandLine commandLine = parseCommandLine(*arguments);
    if (const std::optional<int> answered = answerWithoutRunning(commandLine, *arguments, printer))
        return *answered;
    const CtlRequest& request = commandLine.request;
    const OutputFormat format(request.json);
    if (!request.logFile.isEmpty()) {
        if (const std::optional<QString> failure = printer.openLog(request.logFile)) {
            printer.error(*failure);
            return int(ExitCode::BadInput);
        }
    }
    const auto exitWith = [&](int status, const QString& reason = {}) {
        return finish(printer, format, status, reason);
    };

    if (request.command == Command::Ports) {
        printer.out(portsListing(ork::currentPortTable(), format));
        return exitWith(int(ExitCode::Ok));
    }

    // The handlers come first: a signal while the port opens still closes it.
    TerminationSignals signalsToEnd;
    std::optional<int> endedBy;
    std::function<void(int)> onSignal = [&](int signalNumber) {
        endedBy = signalNumber;
        QCoreApplication::exit(128 + signalNumber);
    };
    QObject::connect(&signalsToEnd, &TerminationSignals::received, &app,
                     [&](int signalNumber) { onSignal(signalNumber); });

    const std::unique_ptr<ork::FrameLink> link = makeLink(request.link);
    PlayedPrompts played;
    if (request.command == Command::Check || request.command == Command::Export) {
        if (const std::optional<int> ended =
                checkPrompts(request, *link, printer, format, exitWith, played))
            return *ended;
    }

    QString error;
    if (request.command == Command::Run)
        return runCommands(request, *link, printer, format, onSignal, exitWith);
    if (!played.frames)
        played.frames = makeFrameSource(request, link->maxTextBytes(), codeTablePath(), error);
    if (!played.frames)
        return exitWith(int(ExitCode::BadInput), error);

    if (request.dryRun)
        return printFrames(*played.frames, printer, format, endedBy, exitWith);
    return sendFrames(request, *link, *played.frames, played.timer.get(), played.status, printer,
                      format, onSignal, endedBy, exitWith);
}
