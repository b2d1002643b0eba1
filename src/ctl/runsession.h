#pragma once

#include "ctl/commandline.h"
#include "ctl/frameplan.h"
#include "ctl/framesource.h"
#include "ctl/output.h"
#include "ctl/session.h"
#include "link/framelink.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ork::ctl {

// The lines of a file or of standard input, as they come.
class LineInput final : public QObject {
    Q_OBJECT
public:
    explicit LineInput(std::unique_ptr<TextInput> input, QObject* parent = nullptr);
    struct Next {
        enum class Status { Line, Pending, End, Failed };
        Status status = Status::End;
        QString text; // Line: without its line end; Failed: why
    };
    // Pending: readable() follows.
    Next next();

signals:
    void readable();

private:
    std::unique_ptr<TextInput> input_;
    QString held_;
};

// `run`: the commands of its input, one a line, each sent and awaited on the
// one open link as its own command line would be (a CtlSession each), in
// order. With --dry-run each command's frames are printed, the link unopened.
class RunSession final : public QObject {
    Q_OBJECT
public:
    using Print = CtlSession::Print;
    RunSession(const CtlRequest& run, FrameLink& link, std::unique_ptr<LineInput> commands,
               const QString& codeTablePath, OutputFormat format, Print print, Print printError,
               std::function<QString(const OutputFormat&)> portsListing, QObject* parent = nullptr);
    ~RunSession() override;

    void start();
    void interrupt(int signalNumber);
    void flushSentLine();

signals:
    // Once, with the run's exit status and, when it is not 0, one line saying why.
    void finished(int status, const QString& reason);

private:
    // A line read and made ready to send, or what ends the commands.
    struct Prepared {
        enum class Kind { Frames, Ports, Refused, BadInput, End };
        Kind kind = Kind::End;
        qsizetype lineNumber = 0;
        QString line;
        CtlRequest request;
        std::unique_ptr<FrameSource> frames;
        std::unique_ptr<CtlSession> session; // not yet started
        QString error;
    };
    // Nothing while the next line has not come.
    std::optional<Prepared> readCommand();
    void prepareAhead();
    void nextCommand();
    // False when the command is done already.
    bool runCommand();
    void continueLater();
    void sessionFinished(int status, const QString& reason);
    // True once the command's frames are all printed.
    bool printFrames();
    void commandDone(int status, const QString& reason);
    void deadlinePassed();
    void finish(int status, const QString& reason);
    // Prints `lines` after the "done" line still to print.
    void print(const QString& lines);
    void printDone();
    std::chrono::milliseconds deadlineLeft() const;

    CtlRequest run_;
    FrameLink& link_;
    std::unique_ptr<LineInput> commands_;
    QString codeTablePath_;
    OutputFormat format_;
    Print print_;
    Print printError_;
    std::function<QString(const OutputFormat&)> portsListing_;
    std::unique_ptr<FrameSource> frames_;
    std::unique_ptr<CtlSession> session_;
    // The last command's, until they are off the stack; those before it,
    // until the next frame is out (see runCommand).
    std::unique_ptr<CtlSession> retired_;
    std::unique_ptr<FrameSource> retiredFrames_;
    std::vector<std::unique_ptr<CtlSession>> disposable_;
    std::vector<std::unique_ptr<FrameSource>> disposableFrames_;
    int inFinished_ = 0; // depth of sessions' finished() handled now
    QTimer deadlineTimer_;
    QElapsedTimer clock_;
    std::optional<Prepared> prepared_;
    // The JSON "done" line of the last command, until the next line is printed.
    struct Done {
        QDateTime at;
        qsizetype line;
        QString command;
        int status;
        QString reason;
    };
    std::optional<Done> done_;
    QString lastParsedLine_;
    std::optional<CommandLine> lastParsed_;
    // The frames of the line parsed last, once planned (not for a text).
    std::optional<FramePlan> lastPlan_;
    QMetaObject::Connection framesConnection_; // a dry run's, to the frames printed
    qsizetype linesRead_ = 0;
    qsizetype lineNumber_ = 0; // of the command now running
    QString line_;             // the command now running
    int failures_ = 0;         // with --keep-going
    int firstFailure_ = 0;
    QString firstReason_;
    bool waitingForInput_ = false;
    bool starting_ = false; // inside a session's start()
    bool finished_ = false;
};

} // namespace ork::ctl
