// Many frames from a script: ork7350ctl's `run -` (one process, one open
// port) beside a pyserial script doing the same in one process, and beside
// one ork7350ctl process per frame, all on the same virtual board in the
// same run. Each sends stop frames, each once the 41 of the one before came.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString binary(const char* name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

// Wall time of one process, its input written first; -1 when it failed.
double secondsOf(const QString& program, const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(300000) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     process.readAllStandardError().constData());
        return -1;
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    constexpr int frames = 5000;
    constexpr int rounds = 9;
    constexpr int processes = 200;

    // The board prints a line a frame: into a file, so that it never waits
    // for a reader.
    QTemporaryDir folder;
    const QString boardLog = folder.filePath(QStringLiteral("board.log"));
    QProcess board;
    board.setStandardOutputFile(boardLog);
    board.start(binary("ork7350-vboard"), {QStringLiteral("--silent")});
    QString said;
    for (int tries = 0; tries < 100 && !said.contains(u"power-up"); ++tries) {
        QThread::msleep(50);
        QFile log(boardLog);
        if (log.open(QIODevice::ReadOnly))
            said = QString::fromUtf8(log.readAll());
    }
    const QString port =
        QRegularExpression(QStringLiteral("listening on (\\S+)")).match(said).captured(1);
    if (port.isEmpty()) {
        std::fprintf(stderr, "the virtual board did not start\n");
        return 1;
    }
    const QString ctl = binary("ork7350ctl");
    const QString python = QStringLiteral("/usr/bin/python3");
    const QString script = QStringLiteral(ORK_SOURCE_DIR "/tests/benchmarks/pyserial_frames.py");
    const bool havePyserial =
        QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import serial")}) == 0;

    const QByteArray commands = QByteArray("stop\n").repeated(frames);
    const QStringList run{QStringLiteral("--port"), port, QStringLiteral("run"),
                          QStringLiteral("-")};
    // Per frame beyond the process's own start: a run of N frames less a run
    // of none. The two take turns going first, so that neither gains from
    // the order; each round's ratio shows how much the machine varies.
    std::vector<double> ctlPerFrame;
    std::vector<double> pythonPerFrame;
    std::vector<double> ratios;
    const auto ctlFrame = [&] {
        const double none = secondsOf(ctl, run, {});
        const double all = secondsOf(ctl, run, commands);
        return none < 0 || all < 0 ? -1 : (all - none) / frames;
    };
    const auto pythonFrame = [&] {
        const double none = secondsOf(python, {script, port, QStringLiteral("0")}, {});
        const double all = secondsOf(python, {script, port, QString::number(frames)}, {});
        return none < 0 || all < 0 ? -1 : (all - none) / frames;
    };
    for (int round = 0; round < rounds; ++round) {
        const bool pythonFirst = havePyserial && round % 2 == 1;
        const double first = pythonFirst ? pythonFrame() : ctlFrame();
        const double second = !havePyserial ? 0 : pythonFirst ? ctlFrame() : pythonFrame();
        if (first < 0 || second < 0)
            return 1;
        ctlPerFrame.push_back(pythonFirst ? second : first);
        if (!havePyserial)
            continue;
        pythonPerFrame.push_back(pythonFirst ? first : second);
        ratios.push_back(ctlPerFrame.back() / pythonPerFrame.back());
    }
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < processes; ++i)
        if (secondsOf(ctl, {QStringLiteral("--port"), port, QStringLiteral("stop")}, {}) < 0)
            return 1;
    const double perProcess = double(clock.nsecsElapsed()) / 1e9 / processes;

    std::printf("many frames on one port (%d stop frames, median of %d runs, %s):\n", frames,
                rounds, qPrintable(port));
    std::printf("  ork7350ctl run -            %8.1f frames/s  %6.3f ms a frame\n",
                1 / median(ctlPerFrame), median(ctlPerFrame) * 1000);
    if (havePyserial) {
        std::printf("  pyserial, one process       %8.1f frames/s  %6.3f ms a frame  "
                    "(ork7350ctl / pyserial: %.2f)\n",
                    1 / median(pythonPerFrame), median(pythonPerFrame) * 1000,
                    median(ctlPerFrame) / median(pythonPerFrame));
        std::sort(ratios.begin(), ratios.end());
        std::printf("  ork7350ctl / pyserial by round: median %.2f, from %.2f to %.2f\n",
                    median(ratios), ratios.front(), ratios.back());
    } else
        std::printf("  pyserial                    not installed (python3-serial)\n");
    std::printf("  ork7350ctl, one process a frame %4.1f frames/s  %6.3f ms a frame\n",
                1 / perProcess, perProcess * 1000);
    board.terminate();
    board.waitForFinished();
    return 0;
}
