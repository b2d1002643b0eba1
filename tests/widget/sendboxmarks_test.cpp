/*
 * Checks the underlines that SendBoxMarks puts under the text of Text3: a wave for a character the
 * encoding lacks or a tag the chip does not know, dots where Big5 sends another form, each with a
 * tooltip giving the reason or the bytes. A test picks the encoding through Combo5, sets or types
 * text, and reads the marks back with shownMarks() or toolTipAt(). Fresh text is marked as events
 * are processed, so those checks retry or run events first; after a change of encoding the marks
 * must be right at once.
 */
#include "bench/sendboxmarks.h"
#include "support/benchwindow.h"

#include <QComboBox>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolTip>
#include <QtTest>

namespace {

struct MarksBench : BenchWindow {
    MarksBench()
    {
        window->show();
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(window.get());
    }
    QPlainTextEdit* text3() const { return control<QPlainTextEdit>("Text3"); }
    ork::SendBoxMarks* marks() const { return window->findChild<ork::SendBoxMarks*>("Text3Marks"); }
    void chooseEncoding(int entry) const
    {
        window->chooseEntry(control<QComboBox>("Combo5"), entry);
    }
    // Each mark of the text as "start+length wave|dots: tooltip", block by block.
    QStringList shownMarks() const
    {
        QStringList found;
        for (QTextBlock block = text3()->document()->begin(); block.isValid();
             block = block.next()) {
            // The marks are formats of the layout, not of the document. A range starts counting at
            // its block, so block.position() is added to give a place in the whole text.
            for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
                const auto style = range.format.underlineStyle();
                found.append(QStringLiteral("%1+%2 %3: %4")
                                 .arg(block.position() + range.start)
                                 .arg(range.length)
                                 .arg(style == QTextCharFormat::WaveUnderline ? u"wave"_qs
                                      : style == QTextCharFormat::DotLine     ? u"dots"_qs
                                                                              : u"other"_qs)
                                 .arg(range.format.toolTip()));
            }
        }
        return found;
    }
};

} // namespace

class SendBoxMarksTest : public QObject {
    Q_OBJECT
private slots:
    void marksNameWhatIsSent_data();
    void marksNameWhatIsSent();
    void changingTheEncodingMarksAgainAtOnce();
    void typingMarksTheNewCharacter();
    void tooltipShowsUnderThePointer();
    void synthesisSendsTheSameBytesWithMarks();
    void onlyWhatIsOnScreenIsMarked();
};

void SendBoxMarksTest::marksNameWhatIsSent_data()
{
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("marks");
    // `encoding` is the entry in Combo5: 0 is GB2312, 1 GBK, 2 Big5 and 3 Unicode. Lengths count
    // UTF-16 units, so the emoji after one character is 1+2.
    QTest::newRow("GBK carries Chinese") << 1 << u"欢迎观看合成"_qs << QStringList{};
    QTest::newRow("GBK: an emoji goes out as ?")
        << 1 << u"好"_qs + QString::fromUtf8("\xF0\x9F\x98\x80")
        << QStringList{u"1+2 wave: GBK 无此字，发送 3F"_qs};
    QTest::newRow("GB2312: a GBK-only character")
        << 0 << u"合丂"_qs << QStringList{u"1+1 wave: GB2312 无此字，发送 81 40"_qs};
    QTest::newRow("Big5: no form at all")
        << 2 << u"合酶"_qs << QStringList{u"1+1 wave: Big5 无此字，发送 A1 40"_qs};
    QTest::newRow("Big5: Taiwan forms and variants are no error")
        << 2 << u"们伱☉"_qs
        << QStringList{u"0+1 dots: Big5 以“們”发送 AD CC"_qs, u"1+1 dots: Big5 以“你”发送 A7 41"_qs,
                       u"2+1 dots: Big5 以“⊙”发送 A1 F3"_qs};
    QTest::newRow("Unicode carries what GBK has") << 3 << u"丂合€"_qs << QStringList{};
    // The first line is five characters and a break, so the second starts at 6: [v11] is 6+5, 好
    // stands at 11, [q1] is 12+4 and the unclosed [s3 is 16+3. [v5] is within 0-10 and gets no
    // mark.
    QTest::newRow("tags the chip does not know, on the second line")
        << 1 << u"[v5]好\n[v11]好[q1][s3"_qs
        << QStringList{u"6+5 wave: 不是芯片的控制标记（v 取 0-10），芯片把它当作文字读出"_qs,
                       u"12+4 wave: 不是芯片的控制标记（没有这个标记），芯片把它当作文字读出"_qs,
                       u"16+3 wave: 不是芯片的控制标记（“[”后面没有“]”），芯片把它当作文字读出"_qs};
}

void SendBoxMarksTest::marksNameWhatIsSent()
{
    QFETCH(int, encoding);
    QFETCH(QString, text);
    QFETCH(QStringList, marks);
    MarksBench bench;
    bench.chooseEncoding(encoding);
    bench.text3()->setPlainText(text);
    QTRY_COMPARE(bench.shownMarks(), marks);
}

void SendBoxMarksTest::changingTheEncodingMarksAgainAtOnce()
{
    MarksBench bench;
    bench.text3()->setPlainText(u"丂们"_qs);
    // Lets the marking of the new text run, so that later changes come from the encoding alone.
    // The encoding the window starts with marks neither character.
    QCoreApplication::processEvents();
    QCOMPARE(bench.shownMarks(), QStringList{});
    bench.chooseEncoding(0);
    // A plain QCOMPARE on purpose: the test runs no events after the choice, so marks redone later
    // would fail here.
    QCOMPARE(bench.shownMarks(), QStringList{u"0+1 wave: GB2312 无此字，发送 81 40"_qs});
    bench.chooseEncoding(2);
    QCOMPARE(bench.shownMarks(), (QStringList{u"0+1 wave: Big5 无此字，发送 A1 40"_qs,
                                              u"1+1 dots: Big5 以“們”发送 AD CC"_qs}));
    bench.chooseEncoding(1);
    QCOMPARE(bench.shownMarks(), QStringList{});
}

void SendBoxMarksTest::typingMarksTheNewCharacter()
{
    MarksBench bench;
    bench.chooseEncoding(2);
    bench.text3()->clear();
    bench.text3()->setFocus();
    QTest::keyClicks(bench.text3(), u"ab[x3"_qs);
    QTRY_COMPARE(
        bench.shownMarks(),
        QStringList{u"2+3 wave: 不是芯片的控制标记（“[”后面没有“]”），芯片把它当作文字读出"_qs});
    // Closing the bracket changes the reason, not the fact of a mark: [x3] is four long and 3 is
    // outside 0-1. The two Backspaces then remove "]" and "3", and "1]" completes [x1], which is
    // in range.
    QTest::keyClicks(bench.text3(), u"]"_qs);
    QTRY_COMPARE(bench.shownMarks(),
                 QStringList{u"2+4 wave: 不是芯片的控制标记（x 取 0-1），芯片把它当作文字读出"_qs});
    QTest::keyClick(bench.text3(), Qt::Key_Backspace);
    QTest::keyClick(bench.text3(), Qt::Key_Backspace);
    QTest::keyClicks(bench.text3(), u"1]"_qs);
    QTRY_COMPARE(bench.shownMarks(), QStringList{});
}

void SendBoxMarksTest::tooltipShowsUnderThePointer()
{
    MarksBench bench;
    bench.chooseEncoding(2);
    bench.text3()->setPlainText(u"合合酶合合"_qs);
    QTRY_COMPARE(bench.marks()->toolTipAt(2), u"Big5 无此字，发送 A1 40"_qs);
    QCOMPARE(bench.marks()->toolTipAt(1), QString());
    QTextCursor cursor(bench.text3()->document());
    cursor.setPosition(2);
    const QRect before = bench.text3()->cursorRect(cursor);
    cursor.setPosition(3);
    const QRect after = bench.text3()->cursorRect(cursor);
    // The cursor's left edges at positions 2 and 3 enclose 酶, so the midpoint lies on it.
    // cursorRect() gives viewport coordinates, which is why the event goes to the viewport and not
    // to the text box.
    const QPoint middle((before.left() + after.left()) / 2, before.center().y());
    QWidget* viewport = bench.text3()->viewport();
    QHelpEvent help(QEvent::ToolTip, middle, viewport->mapToGlobal(middle));
    QCoreApplication::sendEvent(viewport, &help);
    QTRY_COMPARE(QToolTip::text(), u"Big5 无此字，发送 A1 40"_qs);
}

// The marks are the layout's: the frame 合成 sends is the same without them.
void SendBoxMarksTest::synthesisSendsTheSameBytesWithMarks()
{
    // [v11] is out of range whatever the encoding, so there is a mark to wait for in each marked
    // round, even where the characters can be sent.
    const QString text = u"[v11]酶们伱☉€好"_qs + QString::fromUtf8("\xF0\x9F\x98\x80");
    for (const int encoding : {0, 1, 2, 3, 4}) {
        QString echoes[2];
        for (const bool marked : {true, false}) {
            MarksBench bench;
            if (!marked)
                delete bench.marks();
            bench.chooseEncoding(encoding);
            bench.text3()->setPlainText(text);
            QTRY_COMPARE(bench.shownMarks().isEmpty(), !marked);
            bench.click("Command6");
            // The bool is the index: echoes[0] is the log without marks and echoes[1] the log with
            // them. A new window for each keeps the two logs apart.
            echoes[marked] = bench.log();
        }
        // Two empty logs would be equal and prove nothing.
        QVERIFY(!echoes[0].isEmpty());
        QCOMPARE(echoes[1], echoes[0]);
    }
}

// A long text is marked where the operator looks: the lines scrolled to are
// marked once they show, a long line around what it shows.
void SendBoxMarksTest::onlyWhatIsOnScreenIsMarked()
{
    MarksBench bench;
    bench.chooseEncoding(2);
    const QString line = u"合成酶\n"_qs;
    bench.text3()->setPlainText(line.repeated(5000));
    // Once the first line is marked, marking has run, and only then does the missing mark on the
    // last line mean anything.
    QTRY_VERIFY(!bench.marks()->toolTipAt(2).isEmpty());
    // A line is four units with its break, so the last one starts at 4999 * 4 = 19996 and its 酶 is
    // at 19998.
    const int lastLine = 4999 * int(line.size());
    QCOMPARE(bench.marks()->toolTipAt(lastLine + 2), QString());
    bench.text3()->moveCursor(QTextCursor::End);
    QTRY_COMPARE(bench.marks()->toolTipAt(lastLine + 2), u"Big5 无此字，发送 A1 40"_qs);

    // This is a single block, so marking whole blocks in view would reach its end. setPlainText()
    // puts the cursor back at the start, far from the 酶 at 500000.
    bench.text3()->setPlainText(u"合"_qs.repeated(500000) + u"酶"_qs);
    QCoreApplication::processEvents();
    QCOMPARE(bench.marks()->toolTipAt(500000), QString());
    bench.text3()->moveCursor(QTextCursor::End);
    QTRY_COMPARE(bench.marks()->toolTipAt(500000), u"Big5 无此字，发送 A1 40"_qs);
}

QTEST_MAIN(SendBoxMarksTest)
#include "sendboxmarks_test.moc"
