#include "bench/worklog.h"
#include "core/crlftext.h"
#include "support/benchwindow.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QMimeData>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionComplex>
#include <QTextBlock>
#include <QtTest>

namespace {

// Text without a single break opportunity: the worst case for line layout.
QString unbrokenLine(qsizetype characters)
{
    return QString(characters, QLatin1Char('x'));
}

// What the box hands the clipboard after Ctrl+A, Ctrl+C.
QString copyAll(QPlainTextEdit* box)
{
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    return QGuiApplication::clipboard()->text();
}

void paste(QPlainTextEdit* box, const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
}

// The window still answers: a click is handled and its echo shows. The bound
// is many times what the click takes, and far below what laying out an
// unbroken megabyte at word boundaries took (over a minute).
void windowAnswersAClick(BenchWindow& bench)
{
    QElapsedTimer clock;
    clock.start();
    bench.click("Command7");
    QVERIFY(bench.log().endsWith(QStringLiteral("----> FD 00 01 02 \r\n")));
    QCoreApplication::processEvents();
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
}

} // namespace

class WorkLogTest : public QObject {
    Q_OBJECT
private slots:
    void linesReadAndCopyBackExactly_data();
    void linesReadAndCopyBackExactly();
    void aLongLinePastedIntoEitherBoxCopiesBackExactly_data();
    void aLongLinePastedIntoEitherBoxCopiesBackExactly();
    void aLineBreakTypedInsideALongLineStaysThere();
    void sendBoxesWrapAtWordsAgainOnceTheLongLineIsGone_data();
    void sendBoxesWrapAtWordsAgainOnceTheLongLineIsGone();
    void appendsKeepTheCaretOrTakeItToTheEnd();
    void aFloodOfAppendsIsShownAFrameAtATimeAndInOrder();
    void theScrollBarIsTakenAsOpaqueOnlyWhenItsStylePaintsAllOfIt();
    void screenReadersSeeAnEditableTextHoldingTheLog();
};

void WorkLogTest::linesReadAndCopyBackExactly_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("short lines") << QStringList{QStringLiteral("发出一帧，字节数  4"),
                                                QStringLiteral("----> FD 00 01 02 ")};
    QTest::newRow("many lines fill several blocks")
        << QStringList(2000, QStringLiteral("<---- 返回：41  接收成功"));
    QTest::newRow("an unbroken megabyte between short lines")
        << QStringList{QStringLiteral("<---- 返回：58  软件版本号"), unbrokenLine(1 << 20),
                       QStringLiteral("next")};
    QTest::newRow("hex bytes far longer than a block")
        << QStringList{QStringLiteral("----> ") + QStringLiteral("AB ").repeated(40000)};
    QTest::newRow("characters outside the BMP across every cut") << QStringList{
        QStringLiteral("\U0001F600").repeated(9001), QStringLiteral("x\U0001F600").repeated(5001)};
    QTest::newRow("a line exactly a block long, then an empty line")
        << QStringList{unbrokenLine(4096), QString(), unbrokenLine(4097)};
}

void WorkLogTest::linesReadAndCopyBackExactly()
{
    QFETCH(QStringList, lines);
    BenchWindow bench;
    auto* log = bench.control<WorkLog>("Text4");
    // Half one line at a time, half in one append, as answers come both ways.
    const qsizetype half = lines.size() / 2;
    for (qsizetype i = 0; i < half; ++i)
        log->appendLine(lines[i], CaretPolicy::ToEnd);
    log->appendText(lines.mid(half).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"),
                    CaretPolicy::ToEnd);
    const QString expected = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    QCOMPARE(bench.log(), expected);
    QCOMPARE(copyAll(log), lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    windowAnswersAClick(bench);
}

void WorkLogTest::aLongLinePastedIntoEitherBoxCopiesBackExactly_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("characters");
    for (const char* box : {"Text3", "Text4", "Text5"}) {
        for (const int characters : {64 * 1024, 1 << 20})
            QTest::addRow("%s, %d characters", box, characters)
                << QString::fromLatin1(box) << characters;
    }
}

void WorkLogTest::aLongLinePastedIntoEitherBoxCopiesBackExactly()
{
    QFETCH(QString, box);
    QFETCH(int, characters);
    BenchWindow bench;
    bench.window->show();
    auto* edit = bench.control<QPlainTextEdit>(box.toLatin1().constData());
    edit->setPlainText(QStringLiteral("before "));
    edit->moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    const QString line = unbrokenLine(characters);
    paste(edit, line);
    QTest::keyClicks(edit, QStringLiteral(" after"));
    QCoreApplication::processEvents();
    QCOMPARE(copyAll(edit), QStringLiteral("before ") + line + QStringLiteral(" after"));
    windowAnswersAClick(bench);
}

void WorkLogTest::aLineBreakTypedInsideALongLineStaysThere()
{
    BenchWindow bench;
    auto* log = bench.control<WorkLog>("Text4");
    const QString line = unbrokenLine(10000);
    log->appendLine(line, CaretPolicy::ToEnd);
    // The line lies in several blocks; each break between them is in the
    // box's text but not in the log's.
    const int at = 6000;
    const int lineIndex = at - log->document()->findBlock(at).blockNumber();
    QVERIFY(lineIndex < at);
    for (const int position : {at, 0}) {
        QTextCursor cursor = log->textCursor();
        cursor.setPosition(position);
        log->setTextCursor(cursor);
        QTest::keyClick(log, Qt::Key_Return);
    }
    QCOMPARE(bench.log(), QStringLiteral("\r\n") + line.first(lineIndex) + QStringLiteral("\r\n") +
                              line.sliced(lineIndex) + QStringLiteral("\r\n"));
}

void WorkLogTest::sendBoxesWrapAtWordsAgainOnceTheLongLineIsGone_data()
{
    QTest::addColumn<QString>("box");
    QTest::newRow("Text3") << QStringLiteral("Text3");
    QTest::newRow("Text5") << QStringLiteral("Text5");
}

// A box wraps anywhere only while it holds a long line: the operator's own
// text wraps at word boundaries as in a stock box.
void WorkLogTest::sendBoxesWrapAtWordsAgainOnceTheLongLineIsGone()
{
    QFETCH(QString, box);
    BenchWindow bench;
    auto* edit = bench.control<QPlainTextEdit>(box.toLatin1().constData());
    const auto atWords = QTextOption::WrapAtWordBoundaryOrAnywhere;
    QCOMPARE(edit->wordWrapMode(), atWords);
    edit->moveCursor(QTextCursor::End);
    paste(edit, unbrokenLine(10000));
    QCOMPARE(edit->wordWrapMode(), QTextOption::WrapAnywhere);
    // The long line is laid out without shaping, in the window's font.
    QVERIFY(edit->font().styleStrategy() & QFont::PreferNoShaping);
    QCOMPARE(edit->font().family(), bench.window->font().family());
    QTest::keyClicks(edit, QStringLiteral(" typed"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->wordWrapMode(), QTextOption::WrapAnywhere);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QCOMPARE(edit->wordWrapMode(), atWords);
    QCOMPARE(edit->font(), bench.window->font());
    edit->setPlainText(QStringLiteral("short ") + unbrokenLine(10000));
    QCOMPARE(edit->wordWrapMode(), QTextOption::WrapAnywhere);
    edit->setPlainText(QStringLiteral("short text"));
    QCOMPARE(edit->wordWrapMode(), atWords);
}

void WorkLogTest::appendsKeepTheCaretOrTakeItToTheEnd()
{
    BenchWindow bench;
    auto* log = bench.control<WorkLog>("Text4");
    QTest::keyClicks(log, QStringLiteral("typed"));
    log->moveCursor(QTextCursor::Start);
    log->appendLine(QStringLiteral("操作失败请先联接"), CaretPolicy::Keep);
    QCOMPARE(log->textCursor().position(), 0);
    log->appendLine(QStringLiteral("<---- 返回：41  接收成功"), CaretPolicy::ToEnd);
    QCOMPARE(log->textCursor().position(), log->document()->characterCount() - 1);
    QCOMPARE(bench.log(), QStringLiteral("typed操作失败请先联接\r\n<---- 返回：41  接收成功\r\n"));
}

void WorkLogTest::aFloodOfAppendsIsShownAFrameAtATimeAndInOrder()
{
    BenchWindow bench;
    auto* log = bench.control<WorkLog>("Text4");
    const auto shown = [log] {
        return ork::toCrLf(log->textBetween(0, log->document()->characterCount() - 1));
    };
    // Long enough for the log to take a few appends at once again.
    const auto quietSpell = [] { QTest::qWait(300); };
    QString expected;
    const auto flood = [&](int answers) {
        for (int i = 0; i < answers; ++i) {
            const QString line = QStringLiteral("<---- 返回：41  接收成功 %1").arg(i);
            log->appendLine(line, CaretPolicy::ToEnd);
            expected += line + QStringLiteral("\r\n");
            // Each read in a turn of the event loop of its own, as the port's are.
            QCoreApplication::processEvents();
        }
    };
    quietSpell();
    expected = log->text();
    QSignalSpy inserts(log->document(), &QTextDocument::contentsChange);
    flood(200);
    // What the log holds is every line at once, in order; the box takes them
    // in a few inserts and shows them all a frame later.
    QCOMPARE(log->text(), expected);
    QVERIFY2(inserts.size() < 100, qPrintable(QString::number(inserts.size())));
    QTRY_COMPARE(shown(), expected);
    QCOMPARE(log->textCursor().position(), log->document()->characterCount() - 1);

    // A key typed in a flood goes after every line appended before it.
    quietSpell();
    flood(50);
    QTest::keyClicks(log, QStringLiteral("x"));
    expected += QStringLiteral("x");
    QCOMPARE(shown(), expected);
    QCOMPARE(log->text(), expected);

    // Lines held when the log is cleared go with the rest; after a quiet
    // spell a line shows at once, and so do the lines the same handler adds.
    quietSpell();
    flood(50);
    log->clearLog();
    QTest::qWait(50);
    QCOMPARE(log->text(), QString());
    QCOMPARE(shown(), QString());
    quietSpell();
    bench.click("Command7");
    QVERIFY(
        shown().endsWith(QStringLiteral("----> FD 00 01 02 \r\n") + BenchWindow::missingPortLine));
}

void WorkLogTest::theScrollBarIsTakenAsOpaqueOnlyWhenItsStylePaintsAllOfIt()
{
    // A style that leaves the scroll bar's groove to what is behind it.
    class SeeThroughGroove final : public QProxyStyle {
    public:
        SeeThroughGroove() : QProxyStyle(QStringLiteral("Fusion")) {}
        void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                QPainter* painter, const QWidget* widget) const override
        {
            if (control != CC_ScrollBar)
                QProxyStyle::drawComplexControl(control, option, painter, widget);
        }
    };
    BenchWindow bench;
    bench.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(bench.window.get()));
    auto* log = bench.control<WorkLog>("Text4");
    QTRY_VERIFY(log->scrollBarIsOpaque());
    SeeThroughGroove seeThrough;
    log->verticalScrollBar()->setStyle(&seeThrough);
    QTRY_VERIFY(!log->scrollBarIsOpaque());
    log->verticalScrollBar()->setStyle(nullptr);
    QTRY_VERIFY(log->scrollBarIsOpaque());
}

void WorkLogTest::screenReadersSeeAnEditableTextHoldingTheLog()
{
    BenchWindow bench;
    bench.window->show();
    bench.click("Command7");
    QAccessibleInterface* log = QAccessible::queryAccessibleInterface(bench.control("Text4"));
    QVERIFY(log);
    QCOMPARE(log->role(), QAccessible::EditableText);
    QVERIFY(log->state().editable);
    QVERIFY(log->editableTextInterface());
    QAccessibleTextInterface* text = log->textInterface();
    QVERIFY(text);
    QString read = text->text(0, text->characterCount());
    read.replace(QChar::LineSeparator, QLatin1Char('\n'));
    read.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    QCOMPARE(read, QStringLiteral("发出一帧，字节数  4\n----> FD 00 01 02 \n") +
                       QString(BenchWindow::missingPortLine)
                           .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

QTEST_MAIN(WorkLogTest)
#include "worklog_test.moc"
