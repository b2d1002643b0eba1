/*
 * Runs the window against a chip model placed behind the simulated bridge, so a click travels the
 * whole way: window, reports, bridge, chip, and the chip's answers back into the log. The tests
 * build the expected log step by step and also compare the frames echoed there with those the
 * bridge put together. Two timer-driven helpers act while a send is blocked in its acknowledgement
 * wait, one as the user and one as a sluggish bridge. Each answer has to be awaited before the
 * next click, or the next echo could come before it in the log.
 */
#include "chip/chipmodel.h"
#include "link/usblink.h"
#include "support/benchwindow.h"
#include "support/boardeventrecorder.h"
#include "support/simulatedbridge.h"
#include "support/testbytes.h"

#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <optional>

using namespace std::chrono_literals;
using ork::sim::BoardEvent;
using ork::sim::ChipModel;
using Acknowledgement = SimulatedBridge::Acknowledgement;

namespace {

const QString received = QStringLiteral("<-0x41  接收成功\r\n");
const QString speaking = QStringLiteral("<-0x4E  芯片正在播音\r\n");
const QString idle = QStringLiteral("<-0x4F  芯片空闲\r\n");
const QString connectionFailed = QStringLiteral("USB连接失败");
const QString acknowledgementTimedOut =
    QStringLiteral("USB应答超时：已找到USB设备，但它在2秒内没有应答，本帧余下部分未发送。"
                   "请检查开发板是否上电、芯片是否正常工作");
const QString operationFailedLine = QStringLiteral("操作失败请先联接\r\n");
const QString timedOutLine = QStringLiteral("USB应答超时，本帧余下部分未发送\r\n");
const QString startUpText = QStringLiteral("欢迎观看ORK7350语音合成芯片的演示\r\n");

// Every frame the work log says was sent, in order.
QList<QByteArray> echoedFrames(const QString& log)
{
    static const QRegularExpression byteLine(QStringLiteral("----> ([0-9A-Fx ]+)\r\n"));
    QList<QByteArray> frames;
    for (const QRegularExpressionMatch& line : byteLine.globalMatch(log)) {
        QString hex = line.captured(1);
        // fromHex skips the blanks between bytes, but the 0x prefixes must go first, as their
        // zeros would be read as digits.
        frames << QByteArray::fromHex(hex.remove(QStringLiteral("0x")).toLatin1());
    }
    return frames;
}

// Form1 on the USB link with the chip model behind the simulated bridge.
struct ChipOverUsb {
    // The recorder is emptied after power-up, so that it afterwards holds only what the frames
    // cause. Messages from choosing the link are dropped for the same reason.
    ChipOverUsb()
    {
        bridge.connectChip(chip);
        // No handle is open yet: the power-up 0x4A is lost, as hidraw loses it.
        chip.powerUp(0ms);
        recorder.events.clear();
        bench.control<QRadioButton>("Option4")->click();
        bench.messages.shown.clear();
    }
    // Needs at least one recorded event, as last() may not be called on an empty list. The
    // reference is into that list, so copy the event if more frames follow.
    const BoardEvent& lastFrameAtTheChip() const { return recorder.events.last(); }
    bool awaitingAcknowledgement() const { return bench.window->usbAckPending() == 1; }

    // The order of these members matters: the chip gets a pointer to the recorder and the window
    // is built on the bridge, so each must be constructed before its user and destroyed after it.
    BoardEventRecorder recorder;
    ChipModel chip{&recorder};
    SimulatedBridge bridge;
    BenchWindow bench{bridge};
};

// Runs `action` once, from the event loop, while the bench waits for an
// acknowledgement: what an operator's click would meet.
class OnceWhileWaiting : public QObject {
public:
    // Keeps a reference to `usb`, which must therefore outlive this object. If no wait ever
    // happens the action is silently skipped, so tests check `ran` or an effect of the action.
    OnceWhileWaiting(const ChipOverUsb& usb, std::function<void()> action)
    {
        timer_.setInterval(1);
        connect(&timer_, &QTimer::timeout, this, [this, &usb, action = std::move(action)] {
            if (!usb.awaitingAcknowledgement())
                return;
            // Stopped before the action runs, because the action may itself process events and
            // would otherwise be started a second time.
            timer_.stop();
            ran = true;
            action();
        });
        timer_.start();
    }
    bool ran = false;

private:
    QTimer timer_;
};

// A bridge that takes its time: each full piece is acknowledged on a later
// tick, once the bench has read what came before it (garbage, if given), and
// perhaps twice.
class SlowBridge : public QObject {
public:
    SlowBridge(SimulatedBridge& bridge, QList<QByteArray> garbage, bool twice)
        : bridge_(bridge), garbage_(std::move(garbage)), twice_(twice)
    {
        bridge_.setAcknowledgement(Acknowledgement::None);
        timer_.setInterval(1);
        connect(&timer_, &QTimer::timeout, this, &SlowBridge::tick);
        timer_.start();
    }

private:
    // Handles at most one stage per tick. With garbage, the first tick after a new full piece
    // sends it and returns; later ticks hold back until the bench has read it all, and only then
    // acknowledge. Without garbage the first tick acknowledges at once.
    void tick()
    {
        const QList<QByteArray> reports = bridge_.reports();
        const auto pieces = std::count_if(reports.begin(), reports.end(), [](const QByteArray& r) {
            // Byte 1 tells a full piece from a last one. Last pieces are not counted, since they
            // get no acknowledgement.
            return quint8(r.at(1)) == ork::usb::fullPieceMarker;
        });
        if (pieces == acknowledged_)
            return;
        if (!garbage_.isEmpty() && !garbageSent_) {
            for (const QByteArray& report : garbage_)
                bridge_.sendInputReport(report);
            garbageSent_ = true;
            return;
        }
        if (bridge_.unreadInputReports() > 0)
            return;
        bridge_.acknowledge();
        if (twice_)
            bridge_.acknowledge();
        // Counts pieces, not acknowledgements, so it goes up by one even when two were sent.
        // Otherwise the next piece would be taken as already answered.
        ++acknowledged_;
        garbageSent_ = false;
    }

    SimulatedBridge& bridge_;
    QList<QByteArray> garbage_;
    bool twice_;
    qsizetype acknowledged_ = 0;
    bool garbageSent_ = false;
    QTimer timer_;
};

// Input reports that carry neither an answer nor an acknowledgement in byte 1.
QList<QByteArray> garbageReports()
{
    QList<QByteArray> reports{QByteArray(),
                              QByteArray(1, '\x5E'),
                              QByteArray::fromHex("5E00"),
                              QByteArray::fromHex("00005E5E"),
                              QByteArray(64, '\xFF'),
                              QByteArray::fromHex("01FC5E"),
                              QByteArray::fromHex("00BC5E")};
    // Among these are the direct neighbours of 0x41 and 0x5E, to catch range or mask comparisons.
    // 1 + 1 + 31 gives reports of 33 bytes.
    for (quint8 byte : {0x00, 0x40, 0x42, 0x53, 0x58, 0x5D, 0x5F, 0xFD})
        reports << (QByteArray(1, '\0') + char(byte) + QByteArray(31, '\x5E'));
    return reports;
}

} // namespace

class Form1UsbChipTest : public QObject {
    Q_OBJECT
private slots:
    void controlButtonsShowTheChipsAnswersInTheirUsbTexts();
    void startUpTextIsReceivedThenIdleWhenTheChipHasSpokenIt();
    void slowBridgeGetsEachPieceOnlyAfterItsOwnAcknowledgement_data();
    void slowBridgeGetsEachPieceOnlyAfterItsOwnAcknowledgement();
    void bridgeUnpluggedMidFrameLosesOnlyThatFrameAndWorksWhenBack_data();
    void bridgeUnpluggedMidFrameLosesOnlyThatFrameAndWorksWhenBack();
    void silentBridgeTimesOutAndWorksAgainOncePluggedInAgain();
};

void Form1UsbChipTest::controlButtonsShowTheChipsAnswersInTheirUsbTexts()
{
    ChipOverUsb usb;
    BenchWindow& bench = usb.bench;
    bench.click("Command7");
    QString log = echo(QByteArray::fromHex("FD000102")) + received;
    QTRY_COMPARE(bench.log(), log);

    bench.click("Command28");
    // The query is answered twice: reception first, then the state, which is idle because nothing
    // has been spoken yet.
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
    // 5 header bytes and 35 bytes of GBK text (15 for the Chinese characters' pairs plus the rest,
    // CR LF included) make 40, sent as 31 + 9.
    QCOMPARE(sent[0].size(), 40); // one acknowledged full piece and a last piece
    QString log = echo(sent[0]) + received;
    QTRY_COMPARE(bench.log(), log);
    QCOMPARE(usb.bridge.frames(), sent);
    // A copy, because the status query below adds another event and its own frame becomes the last
    // one.
    const BoardEvent spoken = usb.lastFrameAtTheChip();
    QCOMPARE(spoken.kind, BoardEvent::Kind::Frame);
    QCOMPARE(spoken.encoding, 1);
    QCOMPARE(spoken.text, startUpText);
    QVERIFY(spoken.speaking > 0ms);

    bench.click("Command28");
    log += echo(QByteArray::fromHex("FD000121")) + received + speaking;
    QTRY_COMPARE(bench.log(), log);

    // One millisecond short of the speaking time the chip must still be busy. The idle line then
    // comes with no new echo before it: the chip reports the end unasked.
    usb.bridge.advanceChipClock(spoken.speaking - 1ms);
    QVERIFY(usb.chip.isSpeaking());
    usb.bridge.advanceChipClock(spoken.speaking);
    log += idle;
    QTRY_COMPARE(bench.log(), log);
    QVERIFY(bench.messages.shown.isEmpty());
}

void Form1UsbChipTest::slowBridgeGetsEachPieceOnlyAfterItsOwnAcknowledgement_data()
{
    QTest::addColumn<bool>("garbage");
    QTest::addColumn<bool>("twice");
    QTest::newRow("garbage before each acknowledgement") << true << false;
    QTest::newRow("each acknowledgement twice") << false << true;
    QTest::newRow("garbage, then two acknowledgements") << true << true;
}

void Form1UsbChipTest::slowBridgeGetsEachPieceOnlyAfterItsOwnAcknowledgement()
{
    QFETCH(bool, garbage);
    QFETCH(bool, twice);
    ChipOverUsb usb;
    BenchWindow& bench = usb.bench;
    SlowBridge slow(usb.bridge, garbage ? garbageReports() : QList<QByteArray>{}, twice);
    auto* text5 = bench.control<QPlainTextEdit>("Text5");
    text5->clear();
    // Typing into the box during the wait shows that the window takes input while a frame is under
    // way, and that it doesn't disturb that frame.
    OnceWhileWaiting operatorTypes(usb, [&] { QTest::keyClicks(text5, QStringLiteral("FD00")); });

    // The first demonstration text, cut to the USB budget: 16 full pieces.
    bench.click("Command31");
    bench.click("Command6");
    QVERIFY(operatorTypes.ran);
    QCOMPARE(text5->toPlainText(), QStringLiteral("FD00"));
    // 16 x 31 = 496 bytes in full pieces and 21 in the last make the 517 checked below: 5 header
    // bytes and 512 of text.
    QCOMPARE(usb.bridge.reports().size(), 17);
    // No piece may leave before the one ahead of it is acknowledged, even when a surplus
    // acknowledgement is around.
    QCOMPARE(usb.bridge.reportsAheadOfAcknowledgement(), 0);
    const QList<QByteArray> sent = echoedFrames(bench.log());
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].size(), 517);
    QString log = echo(sent[0]) + received;
    QTRY_COMPARE(bench.log(), log);
    QCOMPARE(usb.bridge.frames(), sent);
    QCOMPARE(usb.lastFrameAtTheChip().kind, BoardEvent::Kind::Frame);
    QVERIFY(bench.messages.shown.isEmpty());

    // Leftover garbage and acknowledgements don't disturb the next frames.
    bench.click("Command28");
    log += echo(QByteArray::fromHex("FD000121")) + received + speaking;
    QTRY_COMPARE(bench.log(), log);
    bench.click("Command7");
    // Stopping adds the idle answer here because the long text was still being spoken; a stop sent
    // to a silent chip gets only the reception answer.
    log += echo(QByteArray::fromHex("FD000102")) + received + idle;
    QTRY_COMPARE(bench.log(), log);
    QCOMPARE(usb.bridge.frames(), echoedFrames(log));
    QCOMPARE(bench.window->usbAckPending(), quint8(0));
}

void Form1UsbChipTest::bridgeUnpluggedMidFrameLosesOnlyThatFrameAndWorksWhenBack_data()
{
    QTest::addColumn<bool>("duringTheWait");
    QTest::newRow("as its last piece is written") << false;
    QTest::newRow("during the acknowledgement wait") << true;
}

void Form1UsbChipTest::bridgeUnpluggedMidFrameLosesOnlyThatFrameAndWorksWhenBack()
{
    QFETCH(bool, duringTheWait);
    ChipOverUsb usb;
    BenchWindow& bench = usb.bench;
    // Optional because just one row needs it, and built in place because a QObject can't be copied
    // or moved.
    std::optional<OnceWhileWaiting> unplug;
    if (duringTheWait) {
        usb.bridge.setAcknowledgement(Acknowledgement::None);
        unplug.emplace(usb, [&] { usb.bridge.vanish(); });
    } else {
        usb.bridge.vanishAtReport(2);
    }
    bench.click("Command6");
    QCOMPARE(bench.messages.shown, QStringList{connectionFailed});
    const QList<QByteArray> lost = echoedFrames(bench.log());
    QCOMPARE(lost.size(), 1);
    QString log = echo(lost[0]) + operationFailedLine;
    // Compared at once, without QTRY: click() returns only after the send has ended, so the
    // failure line is already there.
    QCOMPARE(bench.log(), log);
    QCOMPARE(usb.bridge.reports().size(), 1);
    QVERIFY(usb.bridge.frames().isEmpty());
    // The chip must not see the first 31 bytes as a frame of their own.
    QVERIFY(usb.recorder.events.isEmpty());
    QCOMPARE(bench.window->usbAckPending(), quint8(0));

    // Plugged in again: the frame goes whole, not joined to the lost piece.
    usb.bridge.plugIn();
    usb.bridge.setAcknowledgement(Acknowledgement::AfterEachFullPiece);
    // Option4 isn't clicked again: sending the frame is enough to find the bridge that came back.
    bench.click("Command6");
    log += echo(lost[0]) + received;
    QTRY_COMPARE(bench.log(), log);
    QCOMPARE(usb.bridge.frames(), lost);
    QCOMPARE(usb.lastFrameAtTheChip().text, startUpText);
    QCOMPARE(bench.messages.shown, QStringList{connectionFailed});
}

void Form1UsbChipTest::silentBridgeTimesOutAndWorksAgainOncePluggedInAgain()
{
    ChipOverUsb usb;
    BenchWindow& bench = usb.bench;
    usb.bridge.setAcknowledgement(Acknowledgement::None);
    auto* text5 = bench.control<QPlainTextEdit>("Text5");
    text5->clear();
    OnceWhileWaiting operatorTypes(usb, [&] { QTest::keyClicks(text5, QStringLiteral("FD00")); });
    bench.click("Command6");
    QVERIFY(operatorTypes.ran);
    QCOMPARE(text5->toPlainText(), QStringLiteral("FD00"));
    const QList<QByteArray> abandoned = echoedFrames(bench.log());
    QCOMPARE(abandoned.size(), 1);
    QString log = echo(abandoned[0]) + timedOutLine;
    QCOMPARE(bench.log(), log);
    QCOMPARE(bench.messages.shown, QStringList{acknowledgementTimedOut});
    // Only the full piece went out; the remaining 9 bytes are held back once the 2 seconds are
    // over.
    QCOMPARE(usb.bridge.reports().size(), 1);
    QVERIFY(usb.recorder.events.isEmpty());

    // Unplugged and plugged in again, the bridge has forgotten the piece.
    usb.bridge.vanish();
    usb.bridge.plugIn();
    usb.bridge.setAcknowledgement(Acknowledgement::AfterEachFullPiece);
    bench.click("Command7");
    log += echo(QByteArray::fromHex("FD000102")) + received;
    QTRY_COMPARE(bench.log(), log);
    bench.click("Command28");
    log += echo(QByteArray::fromHex("FD000121")) + received + idle;
    QTRY_COMPARE(bench.log(), log);
    // mid(1) leaves out the abandoned frame, which was echoed but never completed at the bridge.
    QCOMPARE(usb.bridge.frames(), echoedFrames(log).mid(1));
    QCOMPARE(bench.messages.shown, QStringList{acknowledgementTimedOut});
}

QTEST_MAIN(Form1UsbChipTest)
#include "form1usbchip_test.moc"
