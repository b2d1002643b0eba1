/*
 * Drives the window over a simulated USB bridge and checks what a user would see (the messages
 * shown and the exact work log) against the reports that reached the bridge. Apart from the run on
 * real hidapi, a test makes its bridge first, sets how it answers or fails, builds a window on it
 * and chooses the USB link with Option4. Frames then leave through a button or sendFrame, cut into
 * 33-byte reports. The echo enters the log before the pieces go out, so it stands there even when
 * sending fails. Answers arrive through the event loop, hence the QTRY macros.
 */
#include "support/benchwindow.h"
#include "support/simulatedbridge.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

namespace {

// The comparison is exact: two blanks before the count, one blank after each byte, CR LF at the
// end. The frame is FD, a two-byte count of what follows (00 01), then the one byte 02.
const QString stopEcho = QStringLiteral("发出一帧，字节数  4\r\n----> FD 00 01 02 \r\n");
const QString pauseEcho = QStringLiteral("发出一帧，字节数  4\r\n----> FD 00 01 03 \r\n");
const QString connectionFailed = QStringLiteral("USB连接失败");
const QString operationFailedLine = QStringLiteral("操作失败请先联接\r\n");
const QString acknowledgementTimedOut =
    QStringLiteral("USB应答超时：已找到USB设备，但它在2秒内没有应答，本帧余下部分未发送。"
                   "请检查开发板是否上电、芯片是否正常工作");

// Text5's start frame, 33 bytes: one full piece and a last piece of 2.
const QByteArray hexStartFrame =
    QByteArray::fromHex("FD001E0101BBB6D3ADB9DBBFB4D3EFD2F4BACFB3C9CFB5CDB3B5C4D1DDCABEA3A1");
const QString hexStartEcho =
    QStringLiteral("发出一帧，字节数  33\r\n----> FD 00 1E 01 01 BB B6 D3 AD B9 DB BF B4 D3 EF D2 "
                   "F4 BA CF B3 C9 CF B5 CD B3 B5 C4 D1 DD CA BE A3 A1 \r\n");

// Calls SendFrameData directly instead of clicking a button, so a test can pick the exact bytes
// and with them the number of reports.
void sendFrame(BenchWindow& bench, const QByteArray& frame)
{
    QList<int> elements;
    // Where char is signed, a plain conversion to int would turn 0xFD into -3; the step through
    // quint8 keeps each element within 0 to 255.
    for (char byte : frame)
        elements << int(quint8(byte));
    bench.window->SendFrameData(elements);
}

// Builds a whole expected report from its leading bytes: 00BC04FD000102 is 7 bytes and gets 26
// zeros. leftJustified doesn't shorten here, so a longer hex string would keep its length and fail
// the comparison.
QByteArray report(const char* hex)
{
    return QByteArray::fromHex(hex).leftJustified(33, '\0');
}

// A window on the USB link, the limit message already shown and forgotten.
struct UsbBench {
    // Clicking Option4 already makes the window search for the bridge, so anything that should
    // affect this first search must be set on the bridge beforehand. The bridge is declared before
    // this object in the tests and so is destroyed after the window built on it.
    explicit UsbBench(SimulatedBridge& hid) : bench(hid)
    {
        bench.control<QRadioButton>("Option4")->click();
        bench.messages.shown.clear();
    }
    BenchWindow bench;
};

} // namespace

class Form1UsbTest : public QObject {
    Q_OBJECT
private slots:
    void usbOptionIsShownAtItsPlaceOnlyWhenAskedFor();
    void choosingTheUsbLinkWithoutBridgeShowsBothMessagesOncePerFrame();
    void bridgeAnswersAreReadAsTheyComeWithNoTimerRunning();
    void bridgeThatCannotBeOpenedSaysSoAndPointsToTheUdevRule();
    void withoutBridgeTheWindowStaysUsable();
    void realHidapiFindsNoBridgeHere();
    void controlFrameGoesAsOneReportAndItsAnswerIsLogged();
    void idleAnswersArriveWithTheirUsbTextsOnly();
    void nestedClickDuringTheAcknowledgementWaitRunsToItsEndFirst();
    void missingAcknowledgementTimesOutWithALogLineWhileTheWindowResponds();
    void bridgeVanishingMidFrameIsReportedOnce();
    void bridgeWithOtherReportLengthsIsToldOnceAndGetsNothing();
};

void Form1UsbTest::usbOptionIsShownAtItsPlaceOnlyWhenAskedFor()
{
    SimulatedBridge bridge;
    BenchWindow bench(bridge);
    bench.window->show();
    auto* option = bench.control<QRadioButton>("Option4");
    QVERIFY(!option->isVisible());
    bench.window->showUsbOption();
    // Lets pending show and layout events run, since the geometry checks below need final
    // positions.
    QCoreApplication::processEvents();
    QVERIFY(option->isVisible());
    // In 系统设置, beside 串口.
    auto* serial = bench.control<QRadioButton>("Option3");
    QCOMPARE(option->parentWidget(), serial->parentWidget());
    QVERIFY(option->parentWidget()->rect().contains(option->geometry()));
    QVERIFY(!option->geometry().intersects(serial->geometry()));
    QCOMPARE(option->geometry().top(), serial->geometry().top());
    QCOMPARE(option->text(), QStringLiteral("内部USB(SPI)"));
    // Shown, not chosen: start-up stays on the serial link.
    QVERIFY(bench.control<QRadioButton>("Option3")->isChecked());
    QVERIFY(!bench.window->benchState().linkIsUsb);
    // Showing the option must not touch the bridge; the first search comes with the click that
    // chooses the link.
    QCOMPARE(bridge.searches(), 0);
    QTest::mouseClick(option, Qt::LeftButton);
    QVERIFY(bench.window->benchState().linkIsUsb);
    QCOMPARE(bridge.searches(), 1);
}

void Form1UsbTest::choosingTheUsbLinkWithoutBridgeShowsBothMessagesOncePerFrame()
{
    SimulatedBridge bridge;
    bridge.vanish();
    BenchWindow bench(bridge);
    bench.messages.shown.clear();
    bench.control<QRadioButton>("Option4")->click();
    // Choosing the link gives the 512-byte limit message first and the failure second. The log
    // stays empty because no frame was sent.
    QCOMPARE(bench.messages.shown.size(), 2);
    QVERIFY(bench.messages.shown[0].startsWith(QStringLiteral(" 512字节：")));
    QCOMPARE(bench.messages.shown[1], connectionFailed);
    QCOMPARE(bench.log(), QString());

    bench.messages.shown.clear();
    bench.click("Command7");
    QCOMPARE(bench.messages.shown, QStringList{connectionFailed});
    QCOMPARE(bench.log(), stopEcho + operationFailedLine);

    // A frame of two reports still says it once.
    bench.messages.shown.clear();
    sendFrame(bench, hexStartFrame);
    QCOMPARE(bench.messages.shown, QStringList{connectionFailed});
    QVERIFY(bench.log().endsWith(hexStartEcho + operationFailedLine));
    QVERIFY(bridge.reports().isEmpty());
}

void Form1UsbTest::bridgeAnswersAreReadAsTheyComeWithNoTimerRunning()
{
    SimulatedBridge bridge;
    BenchWindow bench(bridge);
    // findChildren searches the whole tree below the window, so a count of zero rules out polling
    // by any QTimer it owns.
    const auto activeTimers = [&] {
        int active = 0;
        for (const QTimer* timer : bench.window->findChildren<QTimer*>())
            active += timer->isActive() ? 1 : 0;
        return active;
    };
    bench.control<QRadioButton>("Option4")->click();
    QCOMPARE(activeTimers(), 0);
    QElapsedTimer answered;
    answered.start();
    bridge.answer(0x41);
    QTRY_VERIFY(bench.log().endsWith(QStringLiteral("<-0x41  接收成功\r\n")));
    // Well within a tick of the poll the window once ran.
    QVERIFY2(answered.elapsed() < 15, qPrintable(QString::number(answered.elapsed())));

    // Back on the serial link the bridge stays open, and what it says is
    // still logged.
    bench.control<QRadioButton>("Option3")->click();
    bridge.answer(0x4F);
    QTRY_VERIFY(bench.log().endsWith(QStringLiteral("<-0x4F  芯片空闲\r\n")));

    // Pulled: nothing is said until a frame needs the bridge.
    bench.messages.shown.clear();
    const QString before = bench.log();
    bridge.vanish();
    // Gives the event loop 50 ms to deliver whatever the unplugging sets off; without it the
    // unchanged log would prove nothing.
    QTest::qWait(50);
    QCOMPARE(bench.log(), before);
    QVERIFY(bench.messages.shown.isEmpty());
    QCOMPARE(activeTimers(), 0);
}

void Form1UsbTest::bridgeThatCannotBeOpenedSaysSoAndPointsToTheUdevRule()
{
    SimulatedBridge bridge;
    const QString reason =
        QStringLiteral("Failed to open a device with path '/dev/hidraw0': Permission denied");
    // Set before the window exists, so that choosing the link already meets the refusal.
    bridge.refuseOpening(reason);
    UsbBench usb(bridge);
    BenchWindow& bench = usb.bench;
    // Empties the log, so the comparison below covers the Command7 frame alone.
    bench.click("Command2");
    bench.click("Command7");
    QCOMPARE(
        bench.messages.shown,
        QStringList{
            QStringLiteral("找到了USB设备，但无法打开它（%1）。若是没有权限，请安装本程序的udev规则"
                           "70-ork7350-usb.rules（见README的USB一节），然后重新插拔开发板")
                .arg(reason)});
    // The log has its own, shorter wording of the reason, placed between the echo and the general
    // failure line.
    QCOMPARE(bench.log(),
             stopEcho +
                 QStringLiteral("USB设备无法打开：%1，请安装udev规则70-ork7350-usb.rules\r\n")
                     .arg(reason) +
                 operationFailedLine);
    QVERIFY(bridge.reports().isEmpty());
}

void Form1UsbTest::withoutBridgeTheWindowStaysUsable()
{
    SimulatedBridge bridge;
    bridge.vanish();
    UsbBench usb(bridge);
    BenchWindow& bench = usb.bench;
    bench.click("Command8");
    bench.click("Command2");
    QCOMPARE(bench.log(), QString());
    // Switches the echo to bytes with 0x in front, which shows that the display options still work
    // without a bridge.
    bench.click("Check5");
    bench.click("Command7");
    QCOMPARE(bench.log(), QStringLiteral("发出一帧，字节数  4\r\n----> 0xFD 0x00 0x01 0x02 \r\n") +
                              operationFailedLine);
    bench.control<QRadioButton>("Option3")->click();
    // Cleared after the switch, so the check below concerns only the frame: on the serial link it
    // must bring up no USB message.
    bench.messages.shown.clear();
    bench.click("Command7");
    QVERIFY(bench.messages.shown.isEmpty());

    // Plugged in later: the next frame finds it.
    bridge.plugIn();
    bench.control<QRadioButton>("Option4")->click();
    bench.click("Command2");
    bench.click("Command9");
    // The frames clicked while no bridge was there are not kept for later; only the one from
    // Command9 arrives.
    QCOMPARE(bridge.frames(), QList<QByteArray>{QByteArray::fromHex("FD000104")});
}

// Builds the window without a simulated bridge, so the search is a real one. The test can pass
// only where no matching device is attached.
void Form1UsbTest::realHidapiFindsNoBridgeHere()
{
    BenchWindow bench;
    bench.messages.shown.clear();
    bench.control<QRadioButton>("Option4")->click();
    // value(1) gives an empty string if fewer than two messages came, so the comparison fails
    // instead of reading out of range.
    QCOMPARE(bench.messages.shown.value(1), connectionFailed);
    bench.click("Command7");
    QCOMPARE(bench.log(), stopEcho + operationFailedLine);
}

void Form1UsbTest::controlFrameGoesAsOneReportAndItsAnswerIsLogged()
{
    SimulatedBridge bridge;
    bridge.setAnswersAfterEachFrame(QByteArray::fromHex("41"));
    UsbBench usb(bridge);
    QVERIFY(usb.bench.messages.shown.isEmpty());
    usb.bench.click("Command7");
    // After the leading 00, BC marks a last piece and 04 counts its payload bytes; zeros fill the
    // report up to 33.
    QCOMPARE(bridge.reports(), QList<QByteArray>{report("00BC04FD000102")});
    QTRY_COMPARE(usb.bench.log(), stopEcho + QStringLiteral("<-0x41  接收成功\r\n"));

    // A frame of two bytes gets neither marker nor count: FD 00 follows the leading 00 directly.
    usb.bench.window->SendFrameData({0xFD, 0x00});
    QCOMPARE(bridge.reports().last(), report("00FD00"));
}

void Form1UsbTest::idleAnswersArriveWithTheirUsbTextsOnly()
{
    SimulatedBridge bridge;
    UsbBench usb(bridge);
    BenchWindow& bench = usb.bench;
    // Neither the hex prefix nor Check1 concerns the USB lines.
    bench.click("Check5");
    bench.click("Check1");
    // None of these answers belongs to a frame. 0x41 and 0xAC have texts, while 0x5E and 0x53 must
    // leave no line in the log.
    bridge.answer(0x41);
    bridge.answer(0xAC);
    bridge.answer(0x5E);
    bridge.answer(0x53);
    QTRY_COMPARE(bench.log(),
                 QStringLiteral("<-0x41  接收成功\r\n<-0xAC接收成功，芯片原状态播音\r\n"));

    QCOMPARE(bench.window->usbAckPending(), quint8(0));
}

void Form1UsbTest::nestedClickDuringTheAcknowledgementWaitRunsToItsEndFirst()
{
    SimulatedBridge bridge;
    bridge.setAcknowledgement(SimulatedBridge::Acknowledgement::None);
    UsbBench usb(bridge);
    BenchWindow& bench = usb.bench;
    quint8 pendingDuringWait = 0;
    // The zero timer can't fire before the event loop runs, which happens inside the wait for the
    // first piece's acknowledgement. The stop frame fits one last piece and needs no
    // acknowledgement of its own, so the nested click ends before acknowledge() releases the outer
    // frame.
    QTimer::singleShot(0, [&] {
        pendingDuringWait = bench.window->usbAckPending();
        bench.click("Command7");
        bridge.acknowledge();
    });
    sendFrame(bench, hexStartFrame);

    QCOMPARE(pendingDuringWait, quint8(1));
    const QList<QByteArray> reports = bridge.reports();
    QCOMPARE(reports.size(), 3);
    // The length 2 is needed because the literal starts with a zero byte, at which a plain C
    // string would end. 2 + 31 bytes make the full report; the 2 bytes left over go in reports[2],
    // behind the stop frame.
    QCOMPARE(reports[0], QByteArray("\x00\xFC", 2) + hexStartFrame.first(31));
    QCOMPARE(reports[1], report("00BC04FD000102"));
    QCOMPARE(reports[2], report("00BC02A3A1"));
    QCOMPARE(bench.log(), hexStartEcho + stopEcho);
    QVERIFY(bench.messages.shown.isEmpty());
    QCOMPARE(bench.window->usbAckPending(), quint8(0));
}

void Form1UsbTest::missingAcknowledgementTimesOutWithALogLineWhileTheWindowResponds()
{
    SimulatedBridge bridge;
    bridge.setAcknowledgement(SimulatedBridge::Acknowledgement::None);
    UsbBench usb(bridge);
    BenchWindow& bench = usb.bench;
    // Fires 50 ms into the 2-second wait. That the pause echo stands before the timeout line shows
    // the window handled the click while waiting.
    QTimer::singleShot(50, [&] { bench.click("Command8"); });
    QElapsedTimer clock;
    clock.start();
    sendFrame(bench, hexStartFrame);
    QVERIFY(clock.elapsed() >= 2000);

    QCOMPARE(bench.log(),
             hexStartEcho + pauseEcho + QStringLiteral("USB应答超时，本帧余下部分未发送\r\n"));
    QCOMPARE(bench.messages.shown, QStringList{acknowledgementTimedOut});
    // The full piece and the pause frame. The last 2 bytes of the start frame are withheld after
    // the timeout.
    QCOMPARE(bridge.reports().size(), 2);
    QCOMPARE(bridge.reports()[1], report("00BC04FD000103"));
    QCOMPARE(bench.window->usbAckPending(), quint8(0));
}

void Form1UsbTest::bridgeVanishingMidFrameIsReportedOnce()
{
    SimulatedBridge bridge;
    UsbBench usb(bridge);
    // 100 bytes would need four reports (31 + 31 + 31 + 7). The bridge takes the first and is gone
    // at the second, and the remaining pieces must not each raise the failure again.
    bridge.vanishAtReport(2);
    QList<int> frame;
    for (int i = 0; i < 100; ++i)
        frame << (i + 1);
    usb.bench.window->SendFrameData(frame);
    QCOMPARE(usb.bench.messages.shown, QStringList{connectionFailed});
    QVERIFY(usb.bench.log().endsWith(QStringLiteral(" \r\n") + operationFailedLine));
    QCOMPARE(usb.bench.log().count(operationFailedLine), 1);
    QCOMPARE(bridge.reports().size(), 1);
}

void Form1UsbTest::bridgeWithOtherReportLengthsIsToldOnceAndGetsNothing()
{
    SimulatedBridge bridge;
    bridge.setReportLengths({65, 65});
    BenchWindow bench(bridge);
    bench.messages.shown.clear();
    bench.control<QRadioButton>("Option4")->click();
    QCOMPARE(bench.messages.shown.size(), 2);
    QCOMPARE(bench.messages.shown[1],
             QStringLiteral("USB设备的输出报告长度不是33字节，数据帧不会发给它"));
    bench.click("Command7");
    sendFrame(bench, hexStartFrame);
    QCOMPARE(bench.messages.shown.size(), 2);
    // The frames are still echoed, but with no failure line: the message given when the link was
    // chosen is the only notice.
    QCOMPARE(bench.log(), stopEcho + hexStartEcho);
    QVERIFY(bridge.reports().isEmpty());
}

// The class is declared in this source file, so its moc output has to be included here for the
// test to link.
QTEST_MAIN(Form1UsbTest)
#include "form1usb_test.moc"
