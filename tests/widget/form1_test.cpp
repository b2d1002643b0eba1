/*
 * Drives a Form1 through BenchWindow by clicking and typing into its named controls, then compares
 * the work log, the recorded messages and the fields of benchState with exact expected values. A
 * send shows up here as its echo in the log, a count line followed by a line of hex bytes. Every
 * test builds its own window, which records a port message while starting, so tests that count
 * messages clear that list first.
 */
#include "bench/worklog.h"
#include "support/benchwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QtTest>

namespace {
// The echo of one stop frame, shared by several tests. A space follows each byte, the last one
// too, so the hex line ends in a space before its CRLF.
const QString stopEcho = QStringLiteral("发出一帧，字节数  4\r\n----> FD 00 01 02 \r\n");
}

class Form1Test : public QObject {
    Q_OBJECT
private slots:
    void startWithoutCom1ShowsThePortMessageOnceAndStaysUsable();
    void windowHasItsFixedLayoutAndStartValues();
    void controlButtonsEchoTheirFrames_data();
    void controlButtonsEchoTheirFrames();
    void pressingTwiceAppendsTwoEchoes();
    void hexPrefixFollowsCheck5AndOldLinesKeepTheirForm();
    void clearButtonsEmptyTheirBoxes();
    void typedLogTextStaysInFrontAndCaretGoesToTheEnd();
    void linkOptionsSwitchTheBudget();
    void sendFrameDataEchoesExactlyTheGivenBytes();
    void choosingAMissingPortShowsTheMessageAndKeepsTheNumber();
};

void Form1Test::startWithoutCom1ShowsThePortMessageOnceAndStaysUsable()
{
    BenchWindow bench;
    QCOMPARE(bench.messages.shown,
             QStringList{QStringLiteral("串口不存在或被占用,若电脑没有串口，请使用USB转串口设备")});
    QCOMPARE(bench.window->benchState().commPortNumber, qint16(1));
    // Two sends are needed to see that the notice follows the first echo only. fullLog keeps that
    // line, while log gives the same two echoes without it, as pressingTwiceAppendsTwoEchoes
    // relies on.
    bench.click("Command7");
    bench.click("Command7");
    // Echoed as sent, but the log says once that nothing went out.
    QCOMPARE(bench.fullLog(), stopEcho + BenchWindow::missingPortLine + stopEcho);
}

void Form1Test::windowHasItsFixedLayoutAndStartValues()
{
    BenchWindow bench;
    Form1& w = *bench.window;
    QCOMPARE(w.windowTitle(), QStringLiteral("Qelvar-ORK7350语音合成芯片-PC端演示程序 V2.0"));
    // Fixed at its layout's size (the screens and fonts: windowfit_test).
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(bench.control<QComboBox>("Combo1")->currentText(), QStringLiteral("COM1"));
    QCOMPARE(bench.control<QComboBox>("Combo1")->count(), 20);
    QCOMPARE(bench.control<QComboBox>("Combo2")->currentText(), QStringLiteral("波特率9600"));
    QCOMPARE(bench.control<QComboBox>("Combo5")->currentText(), QStringLiteral("GBK"));
    QCOMPARE(bench.control<QComboBox>("Combo3")->currentIndex(), 1);
    QCOMPARE(bench.control<QComboBox>("Combo6")->count(), 16);
    QCOMPARE(bench.control<QComboBox>("Combo7")->itemText(0), QStringLiteral("01"));
    QVERIFY(bench.control<QCheckBox>("Check1")->isChecked());
    QVERIFY(!bench.control<QCheckBox>("Check5")->isChecked());
    QVERIFY(bench.control<QCheckBox>("Check3")->isChecked());
    QVERIFY(bench.control<QRadioButton>("Option3")->isChecked());
    // isHidden looks at the control's own hidden state, so the answer does not depend on whether
    // the window is on screen, as isVisible's would.
    QVERIFY(bench.control<QRadioButton>("Option4")->isHidden());
    for (const char* hidden : {"Command10", "Command13", "Combo6", "Combo7", "Label11", "Label12"})
        QVERIFY2(bench.control(hidden)->isHidden(), hidden);
    QCOMPARE(bench.control<QPlainTextEdit>("Text3")->toPlainText(),
             QStringLiteral("欢迎观看ORK7350语音合成芯片的演示\n"));
    QVERIFY(bench.control<QPlainTextEdit>("Text5")->toPlainText().startsWith(
        QStringLiteral("FD 00 1E 01 01 BB B6")));
    QCOMPARE(bench.log(), QString());
    const ork::BenchState& s = w.benchState();
    QCOMPARE(s.linkIsUsb, false);
    QCOMPARE(s.maxTextBytes, qint16(4091));
    QCOMPARE(s.encodingCode, qint16(1));
    QCOMPARE(s.logHexPrefix, QString());
    QCOMPARE(s.attributeTagsArmed, true);
    QCOMPARE(s.frameLastIndex, qint16(0));
    QVERIFY(s.byteLimitNote.startsWith(QStringLiteral("字节：这是每次发送的最大文本字节长度")));
    // The start value 6 is the middle of 1 to 11, with five steps to either side.
    for (const char* bar : {"HScroll1", "HScroll2", "HScroll3"}) {
        auto* b = bench.control<QScrollBar>(bar);
        QCOMPARE(b->minimum(), 1);
        QCOMPARE(b->maximum(), 11);
        QCOMPARE(b->value(), 6);
    }
}

void Form1Test::controlButtonsEchoTheirFrames_data()
{
    // Column names and types must match the QFETCH calls in the test. They are looked up at run
    // time, so the compiler does not catch a mismatch.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("bytes");
    QTest::newRow("stop") << "Command7"
                          << "FD 00 01 02 ";
    QTest::newRow("pause") << "Command8"
                           << "FD 00 01 03 ";
    QTest::newRow("resume") << "Command9"
                            << "FD 00 01 04 ";
    QTest::newRow("query") << "Command28"
                           << "FD 00 01 21 ";
    QTest::newRow("sleep") << "Command5"
                           << "FD 00 01 22 ";
    QTest::newRow("wake") << "Command11"
                          << "FD 00 01 FF ";
}

void Form1Test::controlButtonsEchoTheirFrames()
{
    QFETCH(QString, button);
    QFETCH(QString, bytes);
    BenchWindow bench;
    // The temporary byte array lives until the end of this statement, so the pointer stays valid
    // during the click. Kept in a variable for a later line, the pointer would dangle.
    bench.click(button.toLatin1().constData());
    QCOMPARE(bench.log(),
             QStringLiteral("发出一帧，字节数  4\r\n----> ") + bytes + QStringLiteral("\r\n"));
    // The index counts from zero: a frame of four bytes ends at 3.
    QCOMPARE(bench.window->benchState().frameLastIndex, qint16(3));
}

void Form1Test::pressingTwiceAppendsTwoEchoes()
{
    BenchWindow bench;
    bench.click("Command7");
    bench.click("Command7");
    QCOMPARE(bench.log(), stopEcho + stopEcho);
}

void Form1Test::hexPrefixFollowsCheck5AndOldLinesKeepTheirForm()
{
    BenchWindow bench;
    bench.click("Command7");
    // Check5 is clicked on and off again between three identical sends. Comparing the whole log
    // shows that the prefix applies only to lines written while it is set, and that earlier lines
    // are not rewritten.
    bench.click("Check5");
    QCOMPARE(bench.window->benchState().logHexPrefix, QStringLiteral("0x"));
    bench.click("Command7");
    bench.click("Check5");
    bench.click("Command7");
    QCOMPARE(bench.log(),
             stopEcho + QStringLiteral("发出一帧，字节数  4\r\n----> 0xFD 0x00 0x01 0x02 \r\n") +
                 stopEcho);
}

void Form1Test::clearButtonsEmptyTheirBoxes()
{
    BenchWindow bench;
    bench.click("Command7");
    bench.click("Command2");
    QCOMPARE(bench.log(), QString());
    // A send after clearing must start from an empty log, with no trace of the first echo.
    bench.click("Command7");
    QCOMPARE(bench.log(), stopEcho);
    bench.click("Command1");
    // Text5 and Text3 both hold text in a new window, so finding them empty is the work of the
    // click.
    QCOMPARE(bench.control<QPlainTextEdit>("Text5")->toPlainText(), QString());
    bench.click("Command15");
    QCOMPARE(bench.control<QPlainTextEdit>("Text3")->toPlainText(), QString());
}

void Form1Test::typedLogTextStaysInFrontAndCaretGoesToTheEnd()
{
    BenchWindow bench;
    auto* log = bench.control<WorkLog>("Text4");
    QTest::keyClicks(log, QStringLiteral("note"));
    // The caret is put in front of the note, so an echo written at the caret would land before it.
    QTest::keyClick(log, Qt::Key_Home, Qt::ControlModifier);
    bench.click("Command7");
    QCOMPARE(bench.log(), QStringLiteral("note") + stopEcho);
    // characterCount includes the final paragraph separator, so the last caret position is one
    // less.
    QCOMPARE(log->textCursor().position(), log->document()->characterCount() - 1);
}

void Form1Test::linkOptionsSwitchTheBudget()
{
    BenchWindow bench;
    bench.messages.shown.clear();
    auto* usb = bench.control<QRadioButton>("Option4");
    usb->click();
    QCOMPARE(bench.window->benchState().linkIsUsb, true);
    QCOMPARE(bench.window->benchState().maxTextBytes, qint16(512));
    // value(0) gives an empty string when no message was recorded, so the check fails cleanly
    // where indexing an empty list would not.
    QVERIFY(bench.messages.shown.value(0).startsWith(QStringLiteral(" 512字节：这是每次发送")));
    bench.control<QRadioButton>("Option3")->click();
    QCOMPARE(bench.window->benchState().linkIsUsb, false);
    QCOMPARE(bench.window->benchState().maxTextBytes, qint16(4091));
    // Counted after the switch back to serial, so only the repeated click is measured. Option3 is
    // already chosen then, and choosing it again must not bring up another message.
    const int shownBefore = bench.messages.shown.size();
    bench.control<QRadioButton>("Option3")->click();
    QCOMPARE(bench.messages.shown.size(), shownBefore);
    QCOMPARE(bench.log(), QString());
}

void Form1Test::sendFrameDataEchoesExactlyTheGivenBytes()
{
    BenchWindow bench;
    bench.window->SendFrameData({0xFD, 0x00, 0x02, 0x01, 0x0A});
    QCOMPARE(bench.log(), QStringLiteral("发出一帧，字节数  5\r\n----> FD 00 02 01 0A \r\n"));
    QCOMPARE(bench.window->benchState().frameLastIndex, qint16(4));
    // Not bytes: nothing is echoed or sent.
    bench.window->SendFrameData({0xFD, 256});
    // 256 and -1 lie just outside the byte range 0 to 255. The valid 0xFD ahead of 256 does not
    // get through either: one bad value rejects the whole frame.
    bench.window->SendFrameData({-1});
    QCOMPARE(bench.log(), QStringLiteral("发出一帧，字节数  5\r\n----> FD 00 02 01 0A \r\n"));
}

void Form1Test::choosingAMissingPortShowsTheMessageAndKeepsTheNumber()
{
    BenchWindow bench;
    bench.messages.shown.clear();
    // Entries count from zero, so index 4 is the fifth port and the state must hold 5. The number
    // follows the choice although the port cannot be opened.
    bench.window->chooseEntry(bench.control<QComboBox>("Combo1"), 4);
    QCOMPARE(bench.messages.shown.size(), 1);
    QCOMPARE(bench.window->benchState().commPortNumber, qint16(5));
}

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
