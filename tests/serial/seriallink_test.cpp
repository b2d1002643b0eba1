/*
 * Runs the bench window against a pseudo-terminal: the test plays the board on the master end
 * while the window opens the slave end as its serial port. Frames sent by clicks or SendFrameData
 * are checked as bytes read from the master, and answers written to the master are checked as
 * lines in the window's log. The window works in the test's own event loop, so an answer shows up
 * only while a wait lets that loop run. Further cases cover a port that is missing, reopened, in
 * use or cut off, and limit the processor time spent waiting.
 */
#include "link/serialport.h"
#include "support/benchwindow.h"
#include "support/cpuusage.h"
#include "support/ptypair.h"
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QtTest>

#include <termios.h>
#include <unistd.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

const QString received = QStringLiteral("<---- 返回：41  接收成功\r\n");
const QString idle = QStringLiteral("<---- 返回：4F  芯片空闲\r\n");
const QString stopEcho = QStringLiteral("发出一帧，字节数  4\r\n----> FD 00 01 02 \r\n");

// Lets the bench's receive handler run until the log holds `text` or time is up.
bool waitForLog(const BenchWindow& bench, const QString& text, int milliseconds = 3000)
{
    // The condition is checked again and again while events are handled. Text that is already in
    // the log satisfies it at once, so wait for a line that has not appeared before.
    return QTest::qWaitFor([&] { return bench.log().contains(text); }, milliseconds);
}

} // namespace

class SerialLinkTest : public QObject {
    Q_OBJECT
private slots:
    void stopPutsExactlyItsFrameOnTheWire();
    void twoAnswersInOneReadGiveTwoLinesAndAThirdIsDropped();
    void uncheckedCheck1LeavesAnswersUnreadUntilTicked();
    void check1UntickedDuringTheWaitLeavesTheAnswerUnread();
    void floodOfAnswersIsReadWithoutSpinning();
    void missingPortShowsTheMessageAndFramesAreOnlyEchoed();
    void choosingTheOpenPortAgainReopensIt();
    void speedChoiceAppliesToTheOpenPort();
    void framesOnTheUsbLinkNeverReachTheSerialPort();
    void farEndVanishingIsToldOnceWithoutSpinning();
    void portInUseShowsThePortMessage();
};

void SerialLinkTest::stopPutsExactlyItsFrameOnTheWire()
{
    PtyPair pty;
    BenchWindow bench(pty.slavePath());
    QVERIFY(bench.messages.shown.isEmpty());
    bench.click("Command7");
    // The length is given because the frame holds a zero byte, which would otherwise end the
    // literal after FD.
    QCOMPARE(pty.readAtLeast(4, 2s), QByteArray("\xFD\x00\x01\x02", 4));
    bench.window->SendFrameData({0xFD, 0x00, 0x01, 0xFF});
    QCOMPARE(pty.readAtLeast(4, 2s), QByteArray("\xFD\x00\x01\xFF", 4));
}

void SerialLinkTest::twoAnswersInOneReadGiveTwoLinesAndAThirdIsDropped()
{
    PtyPair pty;
    BenchWindow bench(pty.slavePath());
    pty.write(QByteArray("\x41\x4F\x4E", 3));
    QVERIFY(waitForLog(bench, idle));
    // The third byte, 4E, must leave no line. The pause gives one time to appear before the whole
    // log is compared.
    QTest::qWait(100);
    QCOMPARE(bench.log(), received + idle);

    bench.click("Check5");
    pty.write(QByteArray("\x41", 1));
    QVERIFY(waitForLog(bench, QStringLiteral("<---- 返回：0x41  接收成功\r\n")));
}

void SerialLinkTest::uncheckedCheck1LeavesAnswersUnreadUntilTicked()
{
    PtyPair pty;
    BenchWindow bench(pty.slavePath());
    bench.click("Check1");
    pty.write(QByteArray("\x41", 1));
    QTest::qWait(200);
    QCOMPARE(bench.log(), QString());
    bench.click("Check1");
    // The new byte makes the window read again. The 41 sent while the box was unticked comes out
    // first, so it was kept and not thrown away.
    pty.write(QByteArray("\x4F", 1));
    QVERIFY(waitForLog(bench, idle));
    QCOMPARE(bench.log(), received + idle);
}

void SerialLinkTest::check1UntickedDuringTheWaitLeavesTheAnswerUnread()
{
    PtyPair pty;
    BenchWindow bench(pty.slavePath());
    auto* port = bench.window->findChild<ork::SerialPort*>();
    QVERIFY(port);
    auto* check1 = bench.control<QCheckBox>("Check1");
    // The wait has begun when the notification is handled; the operator
    // unticks the box before it ends.
    const QMetaObject::Connection untick =
        connect(port, &ork::SerialPort::dataReceived, check1, [check1] {
            // The zero timer unticks the box on a later pass of the event loop, once the handlers
            // of this signal have returned.
            QTimer::singleShot(0, check1, [check1] { check1->setChecked(false); });
        });
    pty.write(QByteArray("\x41", 1));
    QTest::qWait(200);
    QCOMPARE(bench.log(), QString());
    // Left connected, this would untick the box again at the next notification, and the second
    // half could not read.
    disconnect(untick);
    check1->setChecked(true);
    pty.write(QByteArray("\x4F", 1));
    QVERIFY(waitForLog(bench, idle));
    QCOMPARE(bench.log(), received + idle);
}

void SerialLinkTest::floodOfAnswersIsReadWithoutSpinning()
{
    PtyPair pty;
    BenchWindow bench(pty.slavePath());
    // 115200 bit/s: 23 answer bytes every 2 ms for a second, from a board's thread.
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    std::thread board([&pty] {
        // 23 bytes every 2 ms are 11,500 bytes a second, which is 115200 bit/s at ten bits for
        // each byte. The 500 bursts last one second.
        const QByteArray burst(23, char(0x41));
        auto due = std::chrono::steady_clock::now();
        for (int i = 0; i < 500; ++i) {
            // The next time is counted from the planned one, so a late wake-up does not slow down
            // the whole flood.
            due += 2ms;
            std::this_thread::sleep_until(due);
            (void)!::write(pty.masterDescriptor(), burst.constData(), size_t(burst.size()));
        }
    });
    QEventLoop loop;
    // The extra 100 ms let the window handle the last bursts after the board's second is over.
    QTimer::singleShot(1100ms, &loop, &QEventLoop::quit);
    loop.exec();
    board.join();
    const double cpuUsed = processCpuSeconds() - cpuBefore;
    // Waiting by counting would keep a core busy for the whole flood.
    QVERIFY2(cpuUsed < idleCpuShareBound * double(wall.elapsed()) / 1000.0,
             qPrintable(QString::number(cpuUsed)));
    // Each read gives its first two answers; the log holds nothing else.
    const QString log = bench.log();
    QVERIFY(log.count(received) >= 2 * 100);
    // With equal sizes, nothing but repeated "received" lines can be in the log.
    QCOMPARE(log.size(), log.count(received) * received.size());
}

void SerialLinkTest::missingPortShowsTheMessageAndFramesAreOnlyEchoed()
{
    PtyPair pty;
    BenchWindow bench(pty.slavePath());
    // The variable must be set before the choice. Entry 4 counts from zero and is port number 5.
    qputenv("ORK7350_COM5", "/nonexistent/ork7350-com5");
    bench.window->chooseEntry(bench.control<QComboBox>("Combo1"), 4);
    qunsetenv("ORK7350_COM5");
    QCOMPARE(bench.messages.shown.size(), 1);
    QCOMPARE(bench.window->benchState().commPortNumber, qint16(5));
    bench.click("Command7");
    QCOMPARE(bench.fullLog(),
             stopEcho +
                 QStringLiteral("串口未打开（/nonexistent/ork7350-com5 不存在），数据帧没有发出；"
                                "请在端口号中选择开发板所在的端口\r\n"));
    // The pty opened at start must stay silent too: a failed choice does not fall back to the
    // earlier port.
    QCOMPARE(pty.readAtLeast(1, 300ms), QByteArray());
}

void SerialLinkTest::choosingTheOpenPortAgainReopensIt()
{
    PtyPair pty;
    BenchWindow bench(pty.slavePath());
    auto* ports = bench.control<QComboBox>("Combo1");
    QTest::keyClick(ports, Qt::Key_Down); // COM2: its default device is missing here
    // Drops what the choice of COM2 showed, so that the checks below speak only of COM1.
    bench.messages.shown.clear();
    bench.window->chooseEntry(ports, 0);
    QVERIFY(bench.messages.shown.isEmpty());
    // The port is open at this point. Opening it again without closing it first could find it in
    // use, as portInUseShowsThePortMessage does.
    bench.window->chooseEntry(ports, 0);
    QVERIFY(bench.messages.shown.isEmpty());
    bench.click("Command7");
    QCOMPARE(pty.readAtLeast(4, 2s), QByteArray("\xFD\x00\x01\x02", 4));
}

void SerialLinkTest::speedChoiceAppliesToTheOpenPort()
{
    PtyPair pty;
    BenchWindow bench(pty.slavePath());
    bench.window->chooseEntry(bench.control<QComboBox>("Combo2"), 3);
    termios line{};
    // On Linux both ends of a pty share one set of terminal settings, so the speed set on the
    // slave can be read from the master.
    QVERIFY(tcgetattr(pty.masterDescriptor(), &line) == 0);
    QCOMPARE(cfgetospeed(&line), speed_t(B115200));
    bench.click("Command8");
    QCOMPARE(pty.readAtLeast(4, 2s), QByteArray("\xFD\x00\x01\x03", 4));
}

void SerialLinkTest::framesOnTheUsbLinkNeverReachTheSerialPort()
{
    PtyPair pty;
    BenchWindow bench(pty.slavePath());
    bench.control<QAbstractButton>("Option4")->click();
    bench.click("Command7");
    QCOMPARE(pty.readAtLeast(1, 300ms), QByteArray());
    bench.control<QAbstractButton>("Option3")->click();
    bench.click("Command7");
    QCOMPARE(pty.readAtLeast(4, 2s), QByteArray("\xFD\x00\x01\x02", 4));
}

void SerialLinkTest::farEndVanishingIsToldOnceWithoutSpinning()
{
    PtyPair pty;
    BenchWindow bench(pty.slavePath());
    pty.closeMaster();
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(500);
    // Two frames after the loss are both echoed, but the loss itself is told once.
    bench.click("Command7");
    bench.click("Command7");
    QTest::qWait(500);
    const double cpuUsed = processCpuSeconds() - cpuBefore;
    // A storm of port errors would keep a core busy the whole second.
    QVERIFY2(cpuUsed < idleCpuShareBound * double(wall.elapsed()) / 1000.0,
             qPrintable(QString::number(cpuUsed)));
    const QString lost = QStringLiteral("串口连接已断开，后续数据帧不会发出，请重新选择端口\r\n");
    QCOMPARE(bench.log().count(lost), 1);
    QCOMPARE(bench.log().count(stopEcho), 2);

    // The board is back on another line: choosing the port again works.
    PtyPair back;
    // The first entry now leads to the new pty, and choosing it opens that device.
    qputenv("ORK7350_COM1", back.slavePath().toLocal8Bit());
    bench.messages.shown.clear();
    bench.window->chooseEntry(bench.control<QComboBox>("Combo1"), 0);
    QVERIFY(bench.messages.shown.isEmpty());
    bench.click("Command7");
    QCOMPARE(back.readAtLeast(4, 2s), QByteArray("\xFD\x00\x01\x02", 4));
    back.write(QByteArray("\x41", 1));
    QVERIFY(waitForLog(bench, received));
}

void SerialLinkTest::portInUseShowsThePortMessage()
{
    PtyPair pty;
    BenchWindow first(pty.slavePath());
    QVERIFY(first.messages.shown.isEmpty());
    // The first window still holds the port, so the second one fails to open it while starting.
    BenchWindow second(pty.slavePath());
    QCOMPARE(second.messages.shown,
             QStringList{QStringLiteral("串口不存在或被占用,若电脑没有串口，请使用USB转串口设备")});
}

QTEST_MAIN(SerialLinkTest)
#include "seriallink_test.moc"
