/*
 * Runs the virtual board as a child process and learns its pseudo-terminal's path from the first
 * line it prints. Starting blocks until that line is read or the wait fails; after that, output is
 * passed on through the event loop. The child's life is tied to the DemoBoard object.
 */
#include "bench/demoboard.h"

#include <QByteArray>

#include <chrono>
#include <cstdio>
#include <signal.h>
#include <sys/prctl.h>

namespace ork {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

constexpr auto startTime = 10s;
constexpr auto stopTime = 5s;

// What the board prints first, before the path of its pseudo-terminal.
constexpr QByteArrayView listeningPrefix = "ork7350-vboard: listening on ";

} // namespace

std::unique_ptr<DemoBoard> DemoBoard::start(const QString& program, QString* error)
{
    std::unique_ptr<DemoBoard> board(new DemoBoard);
    QProcess& process = board->process_;
    process.setProgram(program);
    // Errors go straight to the bench's own stderr; stdout stays piped, since the path is read
    // from it.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A bench killed outright takes its board with it.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process.start();
    if (!process.waitForStarted(int(std::chrono::milliseconds(startTime).count()))) {
        *error = u"the virtual board %1 does not start: %2"_s.arg(program, process.errorString());
        return nullptr;
    }
    QByteArray firstLine;
    // Ends at a full line, when the child exits, or when nothing arrives for startTime; the wait
    // begins anew with each piece.
    while (!firstLine.endsWith('\n') && process.state() == QProcess::Running) {
        if (!process.canReadLine() &&
            !process.waitForReadyRead(int(std::chrono::milliseconds(startTime).count())))
            break;
        firstLine += process.readLine();
    }
    const QByteArray line = firstLine.trimmed();
    // Returning null here destroys `board`, whose destructor stops the child if it still runs.
    if (!line.startsWith(listeningPrefix)) {
        *error = u"the virtual board %1 gave no port (it said: \"%2\")"_s.arg(
            program, QString::fromLocal8Bit(line));
        return nullptr;
    }
    board->portPath_ = QString::fromLocal8Bit(line.sliced(listeningPrefix.size()));
    std::fprintf(stdout, "%s\n", line.constData());
    // The board's later lines (one per frame it heard) go on to the bench's output.
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [&process] {
        const QByteArray bytes = process.readAllStandardOutput();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
    });
    std::fflush(stdout);
    return board;
}

DemoBoard::~DemoBoard()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // Asks the child to end and gives it stopTime before killing it. The last wait collects the
    // killed process before the QProcess is destroyed.
    process_.terminate();
    if (!process_.waitForFinished(int(std::chrono::milliseconds(stopTime).count())))
        process_.kill();
    process_.waitForFinished();
}

} // namespace ork
