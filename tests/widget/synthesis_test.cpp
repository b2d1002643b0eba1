/*
 * Drives the window's text requests through its own controls and checks the frames they log, the
 * selection they leave in Text3 and the values they leave in benchState(). A test builds a fresh
 * SynthesisBench, usually fills Text3 and chooses an encoding, clicks a button and compares the
 * log with echo() of the expected bytes. Command6 sends the text under command byte 01, Command10
 * stores it in a section under 31, and Command13 plays the stored text under 32. The log grows
 * from click to click, so a test that needs one later frame alone clicks Command2 first to empty
 * it.
 */
#include "support/benchwindow.h"
#include "support/testbytes.h"

#include <QComboBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Compared whole with what the window shows, so a change of wording there, even of a space or a
// punctuation mark, has to be made here too.
const QString codeTableMessage = QStringLiteral("您目前选择的编码是Big5或Unicode（见界面右下角的编"
                                                "码选择）！ 找不到GBKToBig5AndUnicode.dat文件！ "
                                                "无法解析文件编码！ 请选择GBK编码，再合成！");

// The count line of the echo in the log, or -1.
int echoedCount(const QString& log)
{
    // Matches the first count line it meets, so in a log holding several echoes the result belongs
    // to the oldest one. The count covers the whole frame: five leading bytes plus the encoded
    // text.
    static const QRegularExpression countLine(QStringLiteral("字节数  (\\d+)\r\n"));
    const QRegularExpressionMatch match = countLine.match(log);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

struct SynthesisBench : BenchWindow {
    QPlainTextEdit* text3() const { return control<QPlainTextEdit>("Text3"); }
    void setText(const QString& text) const { text3()->setPlainText(text); }
    void select(int start, int length) const
    {
        QTextCursor cursor = text3()->textCursor();
        // The first setPosition moves anchor and caret together; the second moves the caret alone
        // and so spans the selection. Without KeepAnchor the selection would be empty. Positions
        // count characters, a line break being one.
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        text3()->setTextCursor(cursor);
    }
    // Gives start and length, not start and end, so that it compares directly with the arguments
    // of select().
    QPair<int, int> selection() const
    {
        const QTextCursor cursor = text3()->textCursor();
        return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
    }
    void chooseEncoding(int entry) const
    {
        window->chooseEntry(control<QComboBox>("Combo5"), entry);
    }
    void showCacheControls() const
    {
        for (const char* name :
             {"Command10", "Command13", "Combo6", "Combo7", "Label11", "Label12"})
            control(name)->show();
    }
};

// Calls `painted` on every paint of a widget.
class PaintWatch final : public QObject {
public:
    PaintWatch(QWidget* widget, std::function<void()> painted) : painted_(std::move(painted))
    {
        widget->installEventFilter(this);
    }
    // Runs before the widget handles the event, so the callback sees the state as it was when the
    // paint began.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted_();
        // False lets the paint go on to the widget; true would swallow it and the button would
        // never be drawn.
        return false;
    }

private:
    std::function<void()> painted_;
};

} // namespace

class SynthesisTest : public QObject {
    Q_OBJECT
private slots:
    void synthesisSendsTheWholeTextWhenNothingIsSelected_data();
    void synthesisSendsTheWholeTextWhenNothingIsSelected();
    void longSelectionIsCutAndKeepsItsStart();
    void cutNeverLeavesHalfALineBreak();
    void big5SelectionOfTheWholeBudgetIsSentWhole();
    void usbBudgetCutsUtf16To256Characters();
    void missingCodeTableShowsItsMessageAndSendsNothing();
    void emptyTextSendsNothing();
    void textRequestsPressNoFocusAwayAndEndInText3_data();
    void textRequestsPressNoFocusAwayAndEndInText3();
    void synthesisButtonPaintsAfterTheRequest();
    void cacheStoreSendsTheSelectionIntoTheChosenSection();
    void cacheStoreAfterACutStoresTheSameTextAgain();
    void cachePlaySendsRepeatsAndTheEncodingChosenNow_data();
    void cachePlaySendsRepeatsAndTheEncodingChosenNow();
};

void SynthesisTest::synthesisSendsTheWholeTextWhenNothingIsSelected_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("frame");
    // The two bytes after FD hold, high byte first, the number of bytes that follow them. Here
    // that is 6: the command, the encoding byte and four bytes of text. The encoding byte equals
    // the Combo5 entry in these rows.
    QTest::newRow("GBK") << u"合成"_qs << 1 << u"FD 00 06 01 01 BA CF B3 C9"_qs;
    QTest::newRow("GB2312") << u"合成"_qs << 0 << u"FD 00 06 01 00 BA CF B3 C9"_qs;
    QTest::newRow("BIG5") << u"A合"_qs << 2 << u"FD 00 05 01 02 41 A6 58"_qs;
    QTest::newRow("Unicode小头") << u"A合"_qs << 3 << u"FD 00 06 01 03 41 00 08 54"_qs;
    QTest::newRow("Unicode大头") << u"A合"_qs << 4 << u"FD 00 06 01 04 00 41 54 08"_qs;
    // One character in the box becomes two bytes on the wire, 0D 0A, so three characters give 2 +
    // 2 + 2 bytes of text and a length of 8. In UTF-16 the same break takes four bytes, as the
    // next row shows.
    QTest::newRow("line break") << u"合\n成"_qs << 1 << u"FD 00 08 01 01 BA CF 0D 0A B3 C9"_qs;
    QTest::newRow("line break in UTF-16")
        << u"合\n"_qs << 3 << u"FD 00 08 01 03 08 54 0D 00 0A 00"_qs;
}

void SynthesisTest::synthesisSendsTheWholeTextWhenNothingIsSelected()
{
    QFETCH(QString, text);
    QFETCH(int, encoding);
    QFETCH(QString, frame);
    SynthesisBench bench;
    bench.setText(text);
    bench.chooseEncoding(encoding);
    bench.click("Command6");
    QCOMPARE(bench.log(), echo(frame));
    // Nothing was selected beforehand, so the request itself must select the whole text and leave
    // it selected.
    QCOMPARE(bench.selection(), qMakePair(0, int(text.size())));
    const ork::BenchState& state = bench.window->benchState();
    // Each byte is written as two digits and a space, without a space after the last. Nine bytes
    // make 26 characters, and 26 / 3 + 1 gives 9 again.
    const qint16 frameBytes = qint16(frame.size() / 3 + 1);
    QCOMPARE(state.encodedEnd, frameBytes);
    QCOMPARE(state.frameLastIndex, qint16(frameBytes - 1));
    QCOMPARE(bench.window->focusWidget(), bench.text3());
    QVERIFY(bench.control("Command6")->isEnabled());
}

void SynthesisTest::longSelectionIsCutAndKeepsItsStart()
{
    SynthesisBench bench;
    bench.setText(u"前言\n"_qs + u"合"_qs.repeated(5000));
    // Starts after the two characters and the line break of the first line, so a cut that lost the
    // selection's start would show up as a start other than 3.
    bench.select(3, 5000);
    bench.click("Command6");
    // The text budget is 4091 bytes, as the Big5 test below shows. A GBK character here takes two,
    // so 2045 fit, making 4090 bytes, and the odd byte stays unused. With the five leading bytes
    // the frame is 4095 long, and its length field is 4092, or 0F FC.
    QCOMPARE(bench.selection(), qMakePair(3, 2045));
    QCOMPARE(echoedCount(bench.log()), 4095);
    QVERIFY(bench.log().contains(u"----> FD 0F FC 01 01 BA CF BA CF "_qs));
    QCOMPARE(bench.window->benchState().selectedByteCount, qint16(4092));
    QCOMPARE(bench.window->benchState().txFrame.size(), 2 * 4092 + 5);

    // Sending the cut selection again sends the same frame.
    const QString first = bench.log();
    bench.click("Command6");
    QCOMPARE(bench.log(), first + first);
}

void SynthesisTest::cutNeverLeavesHalfALineBreak()
{
    SynthesisBench bench;
    // The 4090 letters leave one byte of the 4091, but the break needs two. It must be dropped
    // whole, together with the b after it, rather than sent as a lone 0D.
    bench.setText(u"a"_qs.repeated(4090) + u"\nb"_qs);
    bench.click("Command6");
    QCOMPARE(bench.selection(), qMakePair(0, 4090));
    QCOMPARE(echoedCount(bench.log()), 4095);
    QVERIFY(bench.log().endsWith(u"61 61 \r\n"_qs));
}

void SynthesisTest::big5SelectionOfTheWholeBudgetIsSentWhole()
{
    SynthesisBench bench;
    // Exactly the budget: 4091 single-byte letters plus five leading bytes make 4096, and the
    // length field is 4093, or 0F FD. One letter less in the result would mean the limit is off by
    // one.
    bench.setText(u"a"_qs.repeated(4091));
    bench.chooseEncoding(2);
    bench.click("Command6");
    QCOMPARE(bench.selection(), qMakePair(0, 4091));
    QCOMPARE(echoedCount(bench.log()), 4096);
    QVERIFY(bench.log().contains(u"----> FD 0F FD 01 02 61 "_qs));
}

void SynthesisTest::usbBudgetCutsUtf16To256Characters()
{
    SynthesisBench bench;
    // Switches to the USB option before sending, which brings the smaller budget: 256 characters
    // of two bytes are 512 bytes, 517 with the leading five, and the length field is 514, or 02
    // 02.
    bench.control<QRadioButton>("Option4")->click();
    bench.setText(u"合"_qs.repeated(300));
    bench.chooseEncoding(4);
    bench.click("Command6");
    QCOMPARE(bench.selection(), qMakePair(0, 256));
    QCOMPARE(echoedCount(bench.log()), 517);
    QVERIFY(bench.log().contains(u"----> FD 02 02 01 04 54 08 "_qs));
}

void SynthesisTest::missingCodeTableShowsItsMessageAndSendsNothing()
{
    SynthesisBench bench;
    QTemporaryDir emptyFolder;
    bench.window->setCodeTableFolder(emptyFolder.path());
    // Drops whatever was shown before the clicks, so that the counts below belong to the clicks
    // alone.
    bench.messages.shown.clear();
    bench.setText(u"合成"_qs);
    for (const int encoding : {2, 3, 4}) {
        bench.chooseEncoding(encoding);
        bench.click("Command6");
        bench.click("Command10");
        // One message from each of the two buttons, so neither request may skip the check or
        // report it twice.
        QCOMPARE(bench.messages.shown, QStringList(2, codeTableMessage));
        QCOMPARE(bench.log(), QString());
        QVERIFY(bench.control("Command6")->isEnabled());
        // The choice stays in force although nothing could be sent with it.
        QCOMPARE(bench.window->benchState().encodingCode, qint16(encoding));
        bench.messages.shown.clear();
    }
    // GBK needs no code table, so the same window, still pointed at the empty folder, must send
    // again after the failures.
    bench.chooseEncoding(1);
    bench.click("Command6");
    QCOMPARE(bench.log(), echo(u"FD 00 06 01 01 BA CF B3 C9"_qs));
    QVERIFY(bench.messages.shown.isEmpty());
}

void SynthesisTest::emptyTextSendsNothing()
{
    SynthesisBench bench;
    bench.messages.shown.clear();
    bench.click("Command15");
    bench.click("Command6");
    bench.showCacheControls();
    bench.click("Command10");
    QCOMPARE(bench.log(), QString());
    QVERIFY(bench.messages.shown.isEmpty());
    QVERIFY(bench.control("Command6")->isEnabled());
}

void SynthesisTest::textRequestsPressNoFocusAwayAndEndInText3_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::newRow("合成") << QByteArray("Command6");
    QTest::newRow("缓存存储") << QByteArray("Command10");
}

void SynthesisTest::textRequestsPressNoFocusAwayAndEndInText3()
{
    QFETCH(QByteArray, button);
    SynthesisBench bench;
    bench.showCacheControls();
    bench.setText(u"合成"_qs);
    auto* pressed = bench.control<QAbstractButton>(button.constData());
    // A focus change on the press would be repainted before the frame goes
    // out; the focus moves once, to Text3, when the request is done.
    qsizetype sent = 0;
    // Starts once from Text3 itself and once from another box, since a request could appear right
    // merely because Text3 already had the focus.
    for (QWidget* before : {static_cast<QWidget*>(bench.text3()), bench.control("Text4")}) {
        before->setFocus();
        QTest::mousePress(pressed, Qt::LeftButton);
        QCOMPARE(bench.window->focusWidget(), before);
        QTest::mouseRelease(pressed, Qt::LeftButton);
        QCOMPARE(bench.window->focusWidget(), bench.text3());
        // The log is not cleared between the rounds, so the number of 9-byte frames must rise by
        // exactly one per click. Both buttons give nine bytes for this text.
        QCOMPARE(bench.log().count(u"字节数  9\r\n"_qs), ++sent);
    }
}

void SynthesisTest::synthesisButtonPaintsAfterTheRequest()
{
    SynthesisBench bench;
    bench.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(bench.window.get()));
    bench.setText(u"合成"_qs);
    auto* button = bench.control<QAbstractButton>("Command6");
    // Whether the echo was in the log at each paint of the button: a paint
    // before it would have held the frame back.
    QList<bool> echoedAtPaint;
    // The callback refers to echoedAtPaint and bench. Both are declared earlier and therefore
    // outlive the watch.
    PaintWatch watch(button, [&] { echoedAtPaint.append(!bench.log().isEmpty()); });
    // The pressed look, while the button is held.
    QTest::mousePress(button, Qt::LeftButton);
    // Paints arrive through the event loop, so the test has to wait for them instead of checking
    // at once.
    QTRY_VERIFY(!echoedAtPaint.isEmpty());
    const qsizetype before = echoedAtPaint.size();
    QTest::mouseRelease(button, Qt::LeftButton);
    QTRY_VERIFY(echoedAtPaint.size() > before);
    // Paints up to `before` came while the button was held, when the log was still empty, and are
    // left out. From the release on, each paint must find the echo already there.
    QVERIFY(!echoedAtPaint.sliced(before).contains(false));
    QVERIFY(button->updatesEnabled());
    QCOMPARE(echoedCount(bench.log()), 9);
}

void SynthesisTest::cacheStoreSendsTheSelectionIntoTheChosenSection()
{
    SynthesisBench bench;
    bench.showCacheControls();
    bench.setText(u"合成"_qs);
    bench.click("Command10");
    // The fifth byte carries the section, here Combo6's entry 0, where a synthesis frame carries
    // the encoding. Entry 15 gives 0F below.
    QCOMPARE(bench.log(), echo(u"FD 00 06 31 00 BA CF B3 C9"_qs));
    QCOMPARE(bench.selection(), qMakePair(0, 2));
    QCOMPARE(bench.window->benchState().encodedEnd, qint16(9));
    QCOMPARE(bench.window->benchState().frameLastIndex, qint16(8));
    QVERIFY(bench.control("Command6")->isEnabled());

    bench.click("Command2");
    bench.control<QComboBox>("Combo6")->setCurrentIndex(15);
    bench.click("Command10");
    QCOMPARE(bench.log(), echo(u"FD 00 06 31 0F BA CF B3 C9"_qs));

    bench.click("Command2");
    bench.control<QComboBox>("Combo6")->setCurrentIndex(0);
    bench.setText(u"a"_qs.repeated(4091));
    bench.click("Command10");
    QCOMPARE(echoedCount(bench.log()), 4096);
    QVERIFY(bench.log().contains(u"----> FD 0F FD 31 00 61 "_qs));
    QCOMPARE(bench.window->benchState().txFrame.size(), 4091 + 5);
}

void SynthesisTest::cacheStoreAfterACutStoresTheSameTextAgain()
{
    SynthesisBench bench;
    bench.showCacheControls();
    bench.setText(u"成"_qs.repeated(3000));
    bench.chooseEncoding(3);
    bench.click("Command10");
    // UTF-16 takes two bytes per character, so 2045 of the 3000 fit in 4091 bytes. The second
    // click finds that shortened selection and must neither cut it again nor widen it to the whole
    // text.
    QCOMPARE(bench.selection(), qMakePair(0, 2045));
    const QString first = bench.log();
    QCOMPARE(echoedCount(first), 4095);
    bench.click("Command10");
    QCOMPARE(bench.log(), first + first);
    QVERIFY(bench.control("Command6")->isEnabled());
}

void SynthesisTest::cachePlaySendsRepeatsAndTheEncodingChosenNow_data()
{
    QTest::addColumn<int>("repeatEntry");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("frame");
    // The last byte packs two choices: the high half is the Combo7 entry plus one, the low half
    // the Combo5 entry. Entry 14 with encoding 4 gives F4, and entry 2 with encoding 0 gives 30.
    QTest::newRow("01 GBK") << 0 << 1 << u"FD 00 02 32 11"_qs;
    QTest::newRow("03 GB2312") << 2 << 0 << u"FD 00 02 32 30"_qs;
    QTest::newRow("15 Unicode大头") << 14 << 4 << u"FD 00 02 32 F4"_qs;
    QTest::newRow("01 BIG5") << 0 << 2 << u"FD 00 02 32 12"_qs;
}

void SynthesisTest::cachePlaySendsRepeatsAndTheEncodingChosenNow()
{
    QFETCH(int, repeatEntry);
    QFETCH(int, encoding);
    QFETCH(QString, frame);
    SynthesisBench bench;
    bench.showCacheControls();
    bench.setText(u"合成"_qs);
    bench.select(1, 1);
    const QByteArray txFrameBefore = bench.window->benchState().txFrame;
    bench.control<QComboBox>("Combo7")->setCurrentIndex(repeatEntry);
    bench.chooseEncoding(encoding);
    bench.click("Command13");
    QCOMPARE(bench.log(), echo(frame));
    QCOMPARE(bench.window->benchState().frameLastIndex, qint16(4));
    // Playing sends no text, so the operator's selection and the stored txFrame must both come
    // through untouched.
    QCOMPARE(bench.selection(), qMakePair(1, 1));
    QCOMPARE(bench.window->benchState().txFrame, txFrameBefore);
}

QTEST_MAIN(SynthesisTest)
#include "synthesis_test.moc"
