#include "support/benchwindow.h"
#include "support/cpuusage.h"
#include "support/ptypair.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

const QString lostLine = QStringLiteral("串口连接已断开，后续数据帧不会发出，请重新选择端口");
const QString stopEcho = QStringLiteral("发出一帧，字节数  4\r\n----> FD 00 01 02 \r\n");
const QByteArray stopFrame("\xFD\x00\x01\x02", 4);

QList<int> longFrame(int size, int fill)
{
    QList<int> frame(size, fill);
    frame[0] = 0xFD;
    frame[1] = (size - 3) >> 8;
    frame[2] = (size - 3) & 0xFF;
    frame[3] = 0x01;
    return frame;
}

} // namespace

// What the cable and the board can do to an open port: the bench keeps
// echoing, does not spin, and works again once the line is back.
class SerialFaultsTest : public QObject {
    Q_OBJECT
private slots:
    void farEndVanishesInTheMiddleOfALongFrame();
    void farEndStopsReadingAndTheWindowStaysResponsive();
    void floodOfAnswersIsSurvivedAndTheBenchSettles();
};

void SerialFaultsTest::farEndVanishesInTheMiddleOfALongFrame()
{
    PtyPair pty;
    BenchWindow bench(pty.slavePath());
    bench.window->SendFrameData(longFrame(4096, 0x55));
    QVERIFY(!pty.readAtLeast(1000, 2s).isEmpty());
    pty.closeMaster();
    for (int i = 0; i < 5; ++i) {
        bench.window->SendFrameData(longFrame(4096, 0x66));
        QTest::qWait(20);
    }
    QTRY_COMPARE(bench.log().count(lostLine), 1);
    // The one line says which frame the lost line took and how much of it
    // was not written: the first frame after the loss, none of it.
    QVERIFY2(bench.log().contains(lostLine +
                                  QStringLiteral("；未发出 4096 字节：帧 FD 0F FD 01 …（4096 字节）"
                                                 "整帧未发出\r\n")),
             qPrintable(bench.log().mid(bench.log().indexOf(lostLine), 300)));
    QVERIFY(idleCpuShare(1000) < idleCpuShareBound);
    bench.click("Command7");
    QVERIFY(bench.log().endsWith(stopEcho));
    QCOMPARE(bench.log().count(lostLine), 1);

    PtyPair back;
    qputenv("ORK7350_COM1", back.slavePath().toLocal8Bit());
    bench.window->chooseEntry(bench.control<QComboBox>("Combo1"), 0);
    bench.click("Command7");
    QCOMPARE(back.readAtLeast(4, 2s), stopFrame);
}

void SerialFaultsTest::farEndStopsReadingAndTheWindowStaysResponsive()
{
    PtyPair pty;
    BenchWindow bench(pty.slavePath());
    const QList<int> frame = longFrame(4096, 0x77);
    int timerTicks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&] { ++timerTicks; });
    tick.start(10);
    QElapsedTimer clock;
    clock.start();
    // 800 kB into a line nobody reads: far more than the pty holds.
    for (int i = 0; i < 200; ++i) {
        bench.window->SendFrameData(frame);
        QCoreApplication::processEvents();
    }
    QTest::qWait(300);
    // A blocking write would hold the window until the far end read again;
    // the bound leaves room for a loaded machine.
    QVERIFY2(clock.elapsed() < 20000, "sending into a full line blocked the window");
    QVERIFY(timerTicks > 10);
    QCOMPARE(bench.log().count(QStringLiteral("发出一帧，字节数  4096\r\n")), 200);
    QVERIFY(idleCpuShare(1000) < idleCpuShareBound);

    // Once the board reads again, every byte arrives, in order.
    const QByteArray received = pty.readAtLeast(200 * 4096, 20s);
    QCOMPARE(received.size(), 200 * 4096);
    QByteArray expected;
    for (int v : frame)
        expected.append(char(v));
    QCOMPARE(received.first(4096), expected);
    QCOMPARE(received.last(4096), expected);
    QCOMPARE(bench.log().count(lostLine), 0);
}

void SerialFaultsTest::floodOfAnswersIsSurvivedAndTheBenchSettles()
{
    PtyPair pty;
    BenchWindow bench(pty.slavePath());
    pty.write(QByteArray(1 << 20, '\x41'));
    // Each read interprets its first two bytes only; the flood ends in a
    // bounded number of reads.
    QTest::qWait(3000);
    QVERIFY(bench.log().startsWith(QStringLiteral("<---- 返回：41  接收成功\r\n")));
    QVERIFY(idleCpuShare(1000) < idleCpuShareBound);
    bench.click("Command2");
    bench.click("Command7");
    QCOMPARE(pty.readAtLeast(4, 2s), stopFrame);
    pty.write(QByteArray("\x4F", 1));
    QTRY_VERIFY(bench.log().endsWith(QStringLiteral("<---- 返回：4F  芯片空闲\r\n")));
}

QTEST_MAIN(SerialFaultsTest)
#include "serialfaults_test.moc"
