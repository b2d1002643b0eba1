#include "board/virtualboard.h"
#include "support/benchwindow.h"
#include "support/boardeventrecorder.h"
#include "support/ptypair.h"
#include "support/testbytes.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace ork::sim;

namespace {

const QString initialised = QStringLiteral("<---- 返回：4A  初始化成功回传\r\n");
const QString received = QStringLiteral("<---- 返回：41  接收成功\r\n");
const QString idle = QStringLiteral("<---- 返回：4F  芯片空闲\r\n");

QList<int> frameData(const QByteArray& frame)
{
    QList<int> data;
    for (const char byte : frame)
        data << quint8(byte);
    return data;
}

// The chip model on the master side of a pty, Form1 on its slave.
struct BoardOnPty {
    BoardOnPty() : board(pty.masterDescriptor(), &recorder) { board.powerUp(); }
    PtyPair pty;
    BoardEventRecorder recorder;
    VirtualBoard board;
};

} // namespace

class VirtualBoardTest : public QObject {
    Q_OBJECT
private slots:
    void controlButtonsShowTheBoardsAnswers();
    void asleepTheBoardAnswersOnlyTheWakeUp();
    void synthesisIsAnsweredThenIdleWhenSpeakingEnds();
    void theLongestFrameReachesTheBoardWhole();
    void theProgramPrintsItsPathAndOneLinePerFrame();
    void theProgramAnswersOnASerialDeviceGivenToIt();
};

void VirtualBoardTest::controlButtonsShowTheBoardsAnswers()
{
    BoardOnPty line;
    QVERIFY(line.pty.isValid());
    BenchWindow bench(line.pty.slavePath());
    QVERIFY(bench.messages.shown.isEmpty());
    // The power-up answer waited on the line until the bench opened it.
    QTRY_COMPARE(bench.log(), initialised);

    bench.click("Command7");
    QString log = initialised + echo("FD000102") + received;
    QTRY_COMPARE(bench.log(), log);

    bench.click("Command28");
    log += echo("FD000121") + received + idle;
    QTRY_COMPARE(bench.log(), log);
}

void VirtualBoardTest::asleepTheBoardAnswersOnlyTheWakeUp()
{
    BoardOnPty line;
    BenchWindow bench(line.pty.slavePath());
    QTRY_COMPARE(bench.log(), initialised);
    bench.click("Command5");
    QString log = initialised + echo("FD000122") + received;
    QTRY_COMPARE(bench.log(), log);

    // Each frame is at the board before the next is sent, so an answer
    // would stand between their echoes.
    for (const char* button : {"Command7", "Command28"}) {
        const qsizetype seen = line.recorder.events.size();
        bench.click(button);
        QTRY_COMPARE(line.recorder.events.size(), seen + 1);
        QCOMPARE(line.recorder.events.last().kind, BoardEvent::Kind::IgnoredAsleep);
    }
    bench.click("Command11");
    log += echo("FD000102") + echo("FD000121") + echo("FD0001FF") + received;
    QTRY_COMPARE(bench.log(), log);
    QVERIFY(!line.board.chip().isAsleep());
}

void VirtualBoardTest::synthesisIsAnsweredThenIdleWhenSpeakingEnds()
{
    BoardOnPty line;
    BenchWindow bench(line.pty.slavePath());
    QTRY_COMPARE(bench.log(), initialised);
    bench.window->SendFrameData(frameData(QByteArray::fromHex("FD0007010141BACFB3C9")));
    const QString answered = initialised + echo("FD0007010141BACFB3C9") + received;
    QTRY_COMPARE(bench.log(), answered);
    QVERIFY(line.board.chip().isSpeaking());
    const BoardEvent& frame = line.recorder.events.last();
    QCOMPARE(frame.text, QStringLiteral("A合成"));
    QCOMPARE(frame.encoding, 1);
    // Three characters at the default speed: 750 ms on the board's clock.
    QTRY_COMPARE_WITH_TIMEOUT(bench.log(), answered + idle, 5000);
    QVERIFY(!line.board.chip().isSpeaking());
}

void VirtualBoardTest::theLongestFrameReachesTheBoardWhole()
{
    BoardOnPty line;
    BenchWindow bench(line.pty.slavePath());
    QByteArray frame = QByteArray::fromHex("FD0FFD0101") + QByteArray(4091, 'a');
    bench.window->SendFrameData(frameData(frame));
    QTRY_VERIFY(bench.log().endsWith(received));
    const BoardEvent& event = line.recorder.events.last();
    QCOMPARE(event.kind, BoardEvent::Kind::Frame);
    QCOMPARE(event.frameSize, 4096);
    QCOMPARE(event.text, QString(4091, QLatin1Char('a')));
    QCOMPARE(line.board.bytesReceived(), 4096);
}

void VirtualBoardTest::theProgramPrintsItsPathAndOneLinePerFrame()
{
    QTemporaryDir wavs;
    QProcess board;
    board.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ork7350-vboard"),
                {QStringLiteral("--wav-dir"), wavs.path()});
    QVERIFY2(board.waitForStarted(), qPrintable(board.errorString()));
    QString output;
    QTRY_VERIFY_WITH_TIMEOUT(
        (output += QString::fromUtf8(board.readAllStandardOutput())).count(QLatin1Char('\n')) >= 2,
        10000);
    const QStringList start = output.split(QLatin1Char('\n'));
    const QRegularExpressionMatch path =
        QRegularExpression(QStringLiteral("^ork7350-vboard: listening on (/dev/pts/[0-9]+)$"))
            .match(start[0]);
    QVERIFY2(path.hasMatch(), qPrintable(start[0]));
    const bool speaks = start[1].contains(QStringLiteral("WAV files"));

    {
        BenchWindow bench(path.captured(1));
        QVERIFY(bench.messages.shown.isEmpty());
        QTRY_COMPARE(bench.log(), initialised);
        bench.click("Command7");
        QTRY_COMPARE(bench.log(), initialised + echo("FD000102") + received);
        bench.window->SendFrameData(frameData(QByteArray::fromHex("FD0007010141BACFB3C9")));
        QTRY_VERIFY(bench.log().endsWith(received));
        QTRY_VERIFY_WITH_TIMEOUT(
            (output += QString::fromUtf8(board.readAllStandardOutput()))
                .contains(
                    QStringLiteral("synthesis GBK \"A合成\", no tags, speaks 0.750 s -> 41\n")),
            5000);
        QVERIFY2(output.contains(QStringLiteral("  stop -> 41\n")), qPrintable(output));
        if (speaks)
            QTRY_VERIFY_WITH_TIMEOUT(
                (output += QString::fromUtf8(board.readAllStandardOutput())).contains("wav: "),
                20000);
    }
    board.terminate();
    QVERIFY(board.waitForFinished(5000));
    if (!speaks)
        QSKIP("ork7350-vboard built without espeak-ng: no WAV to check");
    QFile wav(QDir(wavs.path()).filePath(QStringLiteral("utterance-000001.wav")));
    QVERIFY(wav.open(QIODevice::ReadOnly));
    const QByteArray header = wav.read(44);
    QVERIFY(header.startsWith("RIFF") && header.mid(8, 8) == "WAVEfmt ");
    QVERIFY(wav.size() > 44 + 2000); // some speech, not just a header
}

void VirtualBoardTest::theProgramAnswersOnASerialDeviceGivenToIt()
{
    // The slave of a pty stands in for a USB-serial adapter; the test is the far end.
    PtyPair cable;
    QProcess board;
    board.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ork7350-vboard"),
                {QStringLiteral("--silent"), QStringLiteral("--baud"), QStringLiteral("115200"),
                 cable.slavePath()});
    QVERIFY(board.waitForStarted());
    QCOMPARE(cable.readAtLeast(1, std::chrono::seconds(10)), QByteArray("\x4A"));
    cable.write(QByteArray::fromHex("FD000121 FD0001"));
    QCOMPARE(cable.readAtLeast(2, std::chrono::seconds(5)), QByteArray::fromHex("414F"));
    cable.write(QByteArray::fromHex("02"));
    QCOMPARE(cable.readAtLeast(1, std::chrono::seconds(5)), QByteArray::fromHex("41"));
    QString output;
    QTRY_VERIFY((output += QString::fromUtf8(board.readAllStandardOutput()))
                    .contains(QStringLiteral("  stop -> 41\n")));
    QVERIFY(output.startsWith(QStringLiteral("ork7350-vboard: listening on ") + cable.slavePath() +
                              QLatin1Char('\n')));
    board.terminate();
    QVERIFY(board.waitForFinished(5000));
}

QTEST_MAIN(VirtualBoardTest)
#include "vboard_test.moc"
