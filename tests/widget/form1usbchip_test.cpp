#include "chip/chipmodel.h"
#include "support/benchwindow.h"
#include "support/simulatedbridge.h"

#include <QRadioButton>
#include <QRegularExpression>
#include <QtTest>

using namespace std::chrono_literals;
using ork::sim::BoardEvent;
using ork::sim::ChipModel;
using ork::sim::ChipObserver;

namespace {

const QString received = QStringLiteral("<-0x41  接收成功\r\n");
const QString speaking = QStringLiteral("<-0x4E  芯片正在播音\r\n");
const QString idle = QStringLiteral("<-0x4F  芯片空闲\r\n");
const QString startUpText = QStringLiteral("欢迎观看ORK7350语音合成芯片的演示\r\n");

QString echo(const QByteArray& frame)
{
    return QStringLiteral("发出一帧，字节数  %1\r\n----> %2 \r\n")
        .arg(frame.size())
        .arg(QString::fromLatin1(frame.toHex(' ').toUpper()));
}

// Every frame the work log says was sent, in order.
QList<QByteArray> echoedFrames(const QString& log)
{
    static const QRegularExpression byteLine(QStringLiteral("----> ([0-9A-Fx ]+)\r\n"));
    QList<QByteArray> frames;
    for (const QRegularExpressionMatch& line : byteLine.globalMatch(log)) {
        QString hex = line.captured(1);
        frames << QByteArray::fromHex(hex.remove(QStringLiteral("0x")).toLatin1());
    }
    return frames;
}

class Recorder final : public ChipObserver {
  public:
    void reported(const BoardEvent& event) override { events.append(event); }
    QList<BoardEvent> events;
};

// Form1 on the USB link with the chip model behind the simulated bridge.
struct ChipOverUsb {
    ChipOverUsb()
    {
        bridge.connectChip(chip);
        // No handle is open yet: the power-up 0x4A is lost, as hidraw loses it.
        chip.powerUp(0ms);
        recorder.events.clear();
        bench.control<QRadioButton>("Option4")->click();
        bench.messages.shown.clear();
    }
    const BoardEvent& lastFrameAtTheChip() const { return recorder.events.last(); }

    Recorder recorder;
    ChipModel chip{&recorder};
    SimulatedBridge bridge;
    BenchWindow bench{bridge};
};

} // namespace

class Form1UsbChipTest : public QObject {
    Q_OBJECT
  private slots:
    void controlButtonsShowTheChipsAnswersInTheirUsbTexts();
    void startUpTextIsReceivedThenIdleWhenTheChipHasSpokenIt();
};

void Form1UsbChipTest::controlButtonsShowTheChipsAnswersInTheirUsbTexts()
{
    ChipOverUsb usb;
    BenchWindow& bench = usb.bench;
    bench.click("Command7");
    QString log = echo(QByteArray::fromHex("FD000102")) + received;
    QTRY_COMPARE(bench.log(), log);

    bench.click("Command28");
    log += echo(QByteArray::fromHex("FD000121")) + received + idle;
    QTRY_COMPARE(bench.log(), log);
    QCOMPARE(usb.bridge.frames(), echoedFrames(log));
    QVERIFY(bench.messages.shown.isEmpty());
}

void Form1UsbChipTest::startUpTextIsReceivedThenIdleWhenTheChipHasSpokenIt()
{
    ChipOverUsb usb;
    BenchWindow& bench = usb.bench;
    bench.click("Command6");
    const QList<QByteArray> sent = echoedFrames(bench.log());
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].size(), 40); // one acknowledged full piece and a last piece
    QString log = echo(sent[0]) + received;
    QTRY_COMPARE(bench.log(), log);
    QCOMPARE(usb.bridge.frames(), sent);
    const BoardEvent spoken = usb.lastFrameAtTheChip();
    QCOMPARE(spoken.kind, BoardEvent::Kind::Frame);
    QCOMPARE(spoken.encoding, 1);
    QCOMPARE(spoken.text, startUpText);
    QVERIFY(spoken.speaking > 0ms);

    bench.click("Command28");
    log += echo(QByteArray::fromHex("FD000121")) + received + speaking;
    QTRY_COMPARE(bench.log(), log);

    usb.bridge.advanceChipClock(spoken.speaking - 1ms);
    QVERIFY(usb.chip.isSpeaking());
    usb.bridge.advanceChipClock(spoken.speaking);
    log += idle;
    QTRY_COMPARE(bench.log(), log);
    QVERIFY(bench.messages.shown.isEmpty());
}

QTEST_MAIN(Form1UsbChipTest)
#include "form1usbchip_test.moc"
