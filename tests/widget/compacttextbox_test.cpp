/*
 * Sends key, mouse, wheel, clipboard and input method events to a text box and compares the text,
 * caret, selection and scroll position that result. The editing tests write a state as one string,
 * with '|' for the caret and '[' for the other end of the selection: place() puts the box into
 * that state, the events follow, and verifyState() compares the box with a second such string. The
 * layout tests take row lengths and pixel positions from the box itself, so they don't depend on
 * one font. init() makes a new focused box of fixed size for each data row and clears the
 * clipboard, the one piece of state that outlives the box.
 */
#include "bench/compacttextbox.h"

#include <QAction>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QScrollBar>
#include <QtTest>

#include <algorithm>
#include <memory>

using ork::TextPoint;

// Without this, addColumn<TextPoint>() and QFETCH could not store the type as test data.
Q_DECLARE_METATYPE(ork::TextPoint)

namespace ork {
// QCOMPARE finds this through TextPoint's namespace, so it has to stand in ork. A failure then
// prints both points, such as (1, 4). QtTest frees the returned buffer.
char* toString(const TextPoint& point)
{
    return QTest::toString(QStringLiteral("(%1, %2)").arg(point.line).arg(point.column));
}
} // namespace ork

namespace {

// The bytes of a 4096-byte frame as the log echoes them: 12,288 characters on one line.
const QString frameEcho = QStringLiteral("AB ").repeated(4096);

// A text with its caret marked '|' and, when something is selected, the
// selection's other end marked '['.
struct Marked {
    QString text;
    // Equal to the caret when nothing is selected.
    TextPoint anchor;
    TextPoint caret;
    // The text between the two marks, whichever comes first, line breaks included.
    QString selection;
};

// Walks the string once, with `at` as the place of the next unmarked character; a mark records
// that place and adds no text. "a[b\nc|d" gives the text "ab\ncd", anchor {0, 1}, caret {1, 1} and
// selection "b\nc". Columns count UTF-16 units, so an emoji takes two. The marks can't be escaped,
// so a test text can hold neither '|' nor '['.
Marked parsed(QStringView marked)
{
    Marked m;
    TextPoint at;
    // -1 stands for "no '[' seen", since 0 is a valid place for the mark.
    qsizetype anchorOffset = -1;
    qsizetype caretOffset = 0;
    for (const QChar c : marked) {
        if (c == u'|') {
            m.caret = at;
            caretOffset = m.text.size();
        } else if (c == u'[') {
            m.anchor = at;
            anchorOffset = m.text.size();
        } else {
            m.text += c;
            at = c == u'\n' ? TextPoint{at.line + 1, 0} : TextPoint{at.line, at.column + 1};
        }
    }
    if (anchorOffset < 0) {
        m.anchor = m.caret;
        anchorOffset = caretOffset;
    }
    // The caret may stand before the anchor: "a|bc[d" has offsets 1 and 3, and the two characters
    // from offset 1 are "bc".
    m.selection = m.text.mid(qMin(anchorOffset, caretOffset), qAbs(caretOffset - anchorOffset));
    return m;
}

// The caret's line must exist in the text. A column past the end of its line would lengthen that
// line, so it still shows up as a difference in the comparison.
QString withCaretMark(const CompactTextBox& box)
{
    QStringList lines = box.toPlainText().split(u'\n');
    lines[box.caret().line].insert(box.caret().column, u'|');
    return lines.join(u'\n');
}

struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = {};
};

// Records the clicks, special keys first and typed text after them, to be replayed later by
// simulate(). The data functions run while there is no box, so they can only describe events.
QTestEventList keys(std::initializer_list<Key> pressed, const QString& typed = {})
{
    QTestEventList events;
    for (const Key& k : pressed)
        events.addKeyClick(k.key, k.modifiers);
    if (!typed.isEmpty())
        events.addKeyClicks(typed);
    return events;
}

QString logLines(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("<---- 0x%1 line %2\n").arg(i % 256, 2, 16, QLatin1Char('0')).arg(i);
    return text;
}

// A menu entry's caption without its mnemonic and shortcut.
QString nameOf(const QAction* action)
{
    return action->text().remove(u'&').section(u'\t', 0, 0);
}

// Keeps the menu's order, so comparing the whole list also notices entries that changed places.
QStringList enabledActions(const QMenu& menu)
{
    QStringList names;
    for (const QAction* action : menu.actions()) {
        if (!action->isSeparator() && action->isEnabled())
            names << nameOf(action);
    }
    return names;
}

// Returns null when no entry has that name, so check before use.
QAction* actionNamed(const QMenu& menu, const QString& name)
{
    const QList<QAction*> actions = menu.actions();
    const auto found = std::find_if(actions.begin(), actions.end(),
                                    [&](const QAction* a) { return nameOf(a) == name; });
    return found == actions.end() ? nullptr : *found;
}

// The angle is in eighths of a degree: 120 is one notch, and a negative angle scrolls down. The
// pixel delta is left null, so the angle is all the box has to go by. Delivery is synchronous, and
// callers can check the view right away.
void sendWheel(QWidget* viewport, int angle)
{
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
}

} // namespace

// QtTest runs the private slots: a slot X_data fills the rows for X, and init() and cleanup() run
// around each row. The plain private methods are helpers and are not run as tests.
class CompactTextBoxTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void keysEditAndMoveLikeATextBox_data();
    void keysEditAndMoveLikeATextBox();
    void typedCharactersAreKeptWhole_data();
    void typedCharactersAreKeptWhole();
    void clipboardKeys_data();
    void clipboardKeys();
    void upAndDownKeepTheColumnAcrossWrappedRows_data();
    void upAndDownKeepTheColumnAcrossWrappedRows();
    void homeAndEndKeepToTheRow();
    void pageKeysMoveAScreenful();

    void appendingLeavesCaretSelectionAndViewAlone();
    void moveCaretToEndShowsTheEnd_data();
    void moveCaretToEndShowsTheEnd();
    void scrollBarAtItsMaximumShowsTheEnd_data();
    void scrollBarAtItsMaximumShowsTheEnd();
    void emptiedBoxStartsOver_data();
    void emptiedBoxStartsOver();

    void clickPutsTheCaretAtTheClickedCharacter_data();
    void clickPutsTheCaretAtTheClickedCharacter();
    void clickBesideTheTextGoesToTheNearestEnd();
    void dragSelectsAndScrollsPastTheEdge();
    void shiftClickExtendsTheSelection();
    void doubleClickSelectsTheWordUnderThePointer_data();
    void doubleClickSelectsTheWordUnderThePointer();

    void wheelScrollsByRows_data();
    void wheelScrollsByRows();
    void scrollBarAndViewAgree();
    void scrollBarArrowsStepRowsThroughALongLine();

    void inputMethodCommitGoesInAtTheCaret_data();
    void inputMethodCommitGoesInAtTheCaret();
    void preeditIsShownButIsNotText();
    void inputMethodQueriesDescribeTheCaret();

    void contextMenuActionsFollowTheState_data();
    void contextMenuActionsFollowTheState();
    void contextMenuActionsDoWhatTheySay_data();
    void contextMenuActionsDoWhatTheySay();

    void resizingRewrapsAndKeepsTheEndInView();

private:
    void place(const QString& marked);
    void verifyState(const QString& expected);
    bool caretInView() const;
    // Moves the caret to measure, so a test that cares where the caret is has to set it again
    // afterwards.
    QPoint pointOf(TextPoint point, qreal intoCharacter = 0.1);
    // Leaves the caret on the line after the counted one.
    int rowsOfLine(qsizetype line);

    // Null outside init() to cleanup(), so the _data slots must not touch it.
    std::unique_ptr<CompactTextBox> box;
};

void CompactTextBoxTest::init()
{
    box = std::make_unique<CompactTextBox>();
    // As Text4 stands in the window.
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // With the size fixed and the scroll bar always shown, the width for text stays the same
    // whether or not the text fits, so rows wrap alike from test to test.
    box->resize(537, 145);
    box->show();
    box->activateWindow();
    box->setFocus();
    // Keyboard tests need the focus, which a window gets only once it is active; activation can
    // arrive later than the call that asks for it.
    QVERIFY(QTest::qWaitForWindowActive(box.get()));
    // Otherwise text copied by one row could enable or feed a paste in the next.
    QGuiApplication::clipboard()->clear();
}

void CompactTextBoxTest::cleanup()
{
    // Runs after a failed test as well, so a half-finished state never reaches the next row.
    box.reset();
}

void CompactTextBoxTest::place(const QString& marked)
{
    const Marked m = parsed(marked);
    box->clear();
    box->appendText(m.text);
    // The first call drops the old selection and sets its fixed end, the second extends from there
    // to the caret. When the string has no '[', both points are equal and nothing is selected.
    // Appending alone would not do, as it leaves the caret where it was.
    box->setCaret(m.anchor);
    box->setCaret(m.caret, true);
}

// Compares text and caret in one go through the marked string, so a failure shows both. The anchor
// is checked through the selected text. A failing QCOMPARE returns from this method only; the
// calling test carries on.
void CompactTextBoxTest::verifyState(const QString& expected)
{
    const Marked m = parsed(expected);
    QCOMPARE(withCaretMark(*box), QString(expected).remove(u'['));
    QCOMPARE(box->selectedText(), m.selection);
}

bool CompactTextBoxTest::caretInView() const
{
    const QRect caret = box->caretRect();
    // The whole caret has to lie inside the viewport: a row cut off at the top or bottom edge
    // counts as not in view, and so does an empty rectangle.
    return !caret.isEmpty() && box->viewport()->rect().contains(caret);
}

// Where to click to hit `point`: just inside the character after it (or,
// with `intoCharacter` near 1, just before the next one).
QPoint CompactTextBoxTest::pointOf(TextPoint point, qreal intoCharacter)
{
    box->setCaret(point);
    const QRect here = box->caretRect();
    box->setCaret({point.line, point.column + 1});
    const QRect next = box->caretRect();
    // The distance between two neighbouring caret places is the character's width. When the next
    // place is on another row that distance means nothing, and 6 pixels stand in for it; the
    // minimum of 2 covers places with the same x.
    const int width = next.top() == here.top() ? qMax(2, next.left() - here.left()) : 6;
    // For a character 10 pixels wide, 0.1 gives 1 pixel past its left edge and 0.8 gives 8. At
    // least 1 pixel is added, so the click never falls on the boundary itself.
    return {here.left() + qMax(1, int(width * intoCharacter)), here.center().y()};
}

// Rows of a line that is followed by another one.
int CompactTextBoxTest::rowsOfLine(qsizetype line)
{
    box->setCaret({line, 0});
    int rows = 0;
    // Each Down moves one row, so the presses needed to leave the line are its rows. On the last
    // line Down stays in the line, and only the limit of 100,000 would end the loop.
    while (box->caret().line == line && rows < 100000) {
        QTest::keyClick(box.get(), Qt::Key_Down);
        ++rows;
    }
    return rows;
}

void CompactTextBoxTest::keysEditAndMoveLikeATextBox_data()
{
    // The values of each row below must follow in this order and have these types; a plain literal
    // is stored as a QString.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QTestEventList>("events");
    QTest::addColumn<QString>("expected");

    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;

    QTest::newRow("typing goes in at the caret") << "ab|cd" << keys({}, "XY") << "abXY|cd";
    QTest::newRow("typing replaces the selection") << "a[bc|d" << keys({}, "X") << "aX|d";
    QTest::newRow("Enter breaks the line") << "ab|cd" << keys({{Qt::Key_Return}}) << "ab\n|cd";
    QTest::newRow("keypad Enter breaks the line")
        << "ab|cd" << keys({{Qt::Key_Enter, Qt::KeypadModifier}}) << "ab\n|cd";
    QTest::newRow("Enter replaces the selection")
        << "a[b\nc|d" << keys({{Qt::Key_Return}}) << "a\n|d";
    QTest::newRow("Backspace") << "abc|" << keys({{Qt::Key_Backspace}}) << "ab|";
    // The emoji is two UTF-16 units; taking only one would leave half a character in the text.
    QTest::newRow("Backspace takes a surrogate pair whole")
        << "a😀|b" << keys({{Qt::Key_Backspace}}) << "a|b";
    QTest::newRow("Backspace at a line start joins the lines")
        << "ab\n|cd" << keys({{Qt::Key_Backspace}}) << "ab|cd";
    QTest::newRow("Backspace at the start does nothing")
        << "|ab" << keys({{Qt::Key_Backspace}}) << "|ab";
    QTest::newRow("Backspace removes just the selection")
        << "a[bc|d" << keys({{Qt::Key_Backspace}}) << "a|d";
    // The blank before the word stays.
    QTest::newRow("Ctrl+Backspace removes the word before")
        << "ab cd|" << keys({{Qt::Key_Backspace, ctrl}}) << "ab |";
    QTest::newRow("Delete") << "a|bc" << keys({{Qt::Key_Delete}}) << "a|c";
    QTest::newRow("Delete takes a surrogate pair whole")
        << "a|😀b" << keys({{Qt::Key_Delete}}) << "a|b";
    QTest::newRow("Delete at a line end joins the next line")
        << "ab|\ncd" << keys({{Qt::Key_Delete}}) << "ab|cd";
    QTest::newRow("Delete at the end does nothing") << "ab|" << keys({{Qt::Key_Delete}}) << "ab|";
    QTest::newRow("Delete removes the selection across lines")
        << "a[b\nc|d" << keys({{Qt::Key_Delete}}) << "a|d";

    // From here on '[' in the expected text is where the caret stood before the Shift key came
    // into play.
    QTest::newRow("Shift+Right selects")
        << "a|bcd" << keys({{Qt::Key_Right, shift}, {Qt::Key_Right, shift}}) << "a[bc|d";
    // The selection is the line break alone: its fixed end is {1, 0} and the caret is at {0, 2}.
    QTest::newRow("Shift+Left selects across a line break")
        << "ab\n|cd" << keys({{Qt::Key_Left, shift}}) << "ab|\n[cd";
    QTest::newRow("Shift+End selects to the line end")
        << "a|bc\nd" << keys({{Qt::Key_End, shift}}) << "a[bc|\nd";
    QTest::newRow("Shift+Home selects to the line start")
        << "x\nab|c" << keys({{Qt::Key_Home, shift}}) << "x\n|ab[c";
    QTest::newRow("Shift+Down selects to the same column below")
        << "a|bc\ndef" << keys({{Qt::Key_Down, shift}}) << "a[bc\nd|ef";
    QTest::newRow("Ctrl+Shift+End selects to the end")
        << "a|b\ncd" << keys({{Qt::Key_End, ctrl | shift}}) << "a[b\ncd|";
    // The caret is at the front of this selection. Right goes to the far end, column 3, and not
    // one step on from the caret, which would be column 2.
    QTest::newRow("Right leaves a selection at its end")
        << "a|bc[d" << keys({{Qt::Key_Right}}) << "abc|d";
    // The mirror case: from the caret at column 3, Left goes to the selection's start at column 1,
    // not to column 2.
    QTest::newRow("Left leaves a selection at its start")
        << "a[bc|d" << keys({{Qt::Key_Left}}) << "a|bcd";
    // The caret ends up behind the text and the anchor at its start, wherever the caret was
    // before.
    QTest::newRow("Ctrl+A selects everything")
        << "ab\n|cd" << keys({{Qt::Key_A, ctrl}}) << "[ab\ncd|";
    QTest::newRow("Ctrl+A then typing replaces everything")
        << "ab\n|cd" << keys({{Qt::Key_A, ctrl}}, "X") << "X|";

    QTest::newRow("Ctrl+Home") << "ab\ncd|" << keys({{Qt::Key_Home, ctrl}}) << "|ab\ncd";
    QTest::newRow("Ctrl+End") << "|ab\ncd" << keys({{Qt::Key_End, ctrl}}) << "ab\ncd|";
    QTest::newRow("Home stays in the line") << "ab\nc|d" << keys({{Qt::Key_Home}}) << "ab\n|cd";
    QTest::newRow("End stays in the line")
        << "ab\nc|d\nef" << keys({{Qt::Key_End}}) << "ab\ncd|\nef";
    QTest::newRow("Left at a line start goes to the line above")
        << "ab\n|cd" << keys({{Qt::Key_Left}}) << "ab|\ncd";
    QTest::newRow("Right at a line end goes to the next line")
        << "ab|\ncd" << keys({{Qt::Key_Right}}) << "ab\n|cd";
    QTest::newRow("Right steps over a surrogate pair")
        << "a|😀b" << keys({{Qt::Key_Right}}) << "a😀|b";
    QTest::newRow("Shift+Left selects a surrogate pair whole")
        << "a😀|b" << keys({{Qt::Key_Left, shift}}) << "a|😀[b";
    QTest::newRow("Ctrl+Right goes to the next word")
        << "|AB CD" << keys({{Qt::Key_Right, ctrl}}) << "AB |CD";
    // From column 3 the first Down can only reach column 1, the end of "x". The second must return
    // to column 3, so the wanted place is remembered apart from the actual one.
    QTest::newRow("Down keeps the column over a shorter line")
        << "abc|d\nx\nabcd" << keys({{Qt::Key_Down}, {Qt::Key_Down}}) << "abcd\nx\nabc|d";
    QTest::newRow("Up keeps the column over an empty line")
        << "abcd\n\nabc|d" << keys({{Qt::Key_Up}, {Qt::Key_Up}}) << "abc|d\n\nabcd";
    // Down stops at the end of "x", Left goes to its start, and that becomes the new place to
    // keep. The last Down therefore lands at column 0, not 3.
    QTest::newRow("a sideways move forgets the kept column")
        << "abc|d\nx\nabcd" << keys({{Qt::Key_Down}, {Qt::Key_Left}, {Qt::Key_Down}})
        << "abcd\nx\n|abcd";
    // With no row to go to, Down and Up move to the end and the start of the text instead of
    // staying put.
    QTest::newRow("Down on the last line goes to its end")
        << "ab\nc|d" << keys({{Qt::Key_Down}}) << "ab\ncd|";
    QTest::newRow("Up on the first line goes to its start")
        << "a|b\ncd" << keys({{Qt::Key_Up}}) << "|ab\ncd";
}

void CompactTextBoxTest::keysEditAndMoveLikeATextBox()
{
    QFETCH(QString, start);
    QFETCH(QTestEventList, events);
    QFETCH(QString, expected);
    place(start);
    events.simulate(box.get());
    verifyState(expected);
}

void CompactTextBoxTest::typedCharactersAreKeptWhole_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("Chinese") << QStringLiteral("语");
    QTest::newRow("outside the basic plane") << QStringLiteral("😀");
    // This and the private use character are not printable by QChar::isPrint(), so a box that
    // filtered its input that way would lose them.
    QTest::newRow("zero width non-joiner") << QStringLiteral("\u200C");
    QTest::newRow("private use") << QStringLiteral("\uE000");
}

// What a keyboard layout or compose sequence delivers in one key event.
void CompactTextBoxTest::typedCharactersAreKeptWhole()
{
    QFETCH(QString, typed);
    place(QStringLiteral("a|b"));
    // keyClicks() sends one event for each UTF-16 unit and would split the emoji. Here the whole
    // string travels in one event, and the unknown key leaves the text as the only thing to go by.
    QTest::sendKeyEvent(QTest::Click, box.get(), Qt::Key_unknown, typed, Qt::NoModifier);
    verifyState(QLatin1Char('a') + typed + QStringLiteral("|b"));
}

void CompactTextBoxTest::clipboardKeys_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QTestEventList>("events");
    QTest::addColumn<QString>("clipboardBefore");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("clipboardAfter");

    const auto row = [](const char* name, const char* start, const QTestEventList& events,
                        const char* clipboardBefore, const char* expected,
                        const char* clipboardAfter) {
        QTest::newRow(name) << QString::fromUtf8(start) << events
                            << QString::fromUtf8(clipboardBefore) << QString::fromUtf8(expected)
                            << QString::fromUtf8(clipboardAfter);
    };
    const QTestEventList copy = keys({{Qt::Key_C, Qt::ControlModifier}});
    const QTestEventList paste = keys({{Qt::Key_V, Qt::ControlModifier}});
    row("Ctrl+C copies the selection", "a[b\nc|d", copy, "", "a[b\nc|d", "b\nc");
    // The caret is before the anchor here; the copied text still reads from front to back.
    row("Ctrl+C copies a backwards selection", "a|b\nc[d", copy, "", "a|b\nc[d", "b\nc");
    // An empty selection must not overwrite what was copied earlier.
    row("Ctrl+C with nothing selected keeps the clipboard", "ab|", copy, "old", "ab|", "old");
    row("Ctrl+X cuts", "a[bc|d", keys({{Qt::Key_X, Qt::ControlModifier}}), "", "a|d", "bc");
    row("Ctrl+V pastes at the caret", "a|d", paste, "b\nc", "ab\nc|d", "b\nc");
    row("Ctrl+V replaces the selection", "a[xy|d", paste, "bc", "abc|d", "bc");
    // The text in the box uses "\n" alone, so the conversion happens on the way in, while the
    // clipboard keeps its CR LF. Two pairs give two breaks and leave the caret on an empty third
    // line.
    row("pasted CR LF is one line break", "|", paste, "FD\r\n00\r\n", "FD\n00\n|", "FD\r\n00\r\n");
    row("pasted lone CR is a line break", "|", paste, "FD\r00", "FD\n00|", "FD\r00");
    // Replacing the selection with nothing would delete "bc".
    row("Ctrl+V with an empty clipboard keeps the selection", "a[bc|d", paste, "", "a[bc|d", "");
    row("Shift+Insert pastes", "a|", keys({{Qt::Key_Insert, Qt::ShiftModifier}}), "b", "ab|", "b");
    row("Shift+Delete cuts", "[ab|c", keys({{Qt::Key_Delete, Qt::ShiftModifier}}), "", "|c", "ab");
}

void CompactTextBoxTest::clipboardKeys()
{
    QFETCH(QString, start);
    QFETCH(QTestEventList, events);
    QFETCH(QString, clipboardBefore);
    QFETCH(QString, expected);
    QFETCH(QString, clipboardAfter);
    place(start);
    // Set anew for every row, also when the row wants an empty clipboard.
    QGuiApplication::clipboard()->setText(clipboardBefore);
    events.simulate(box.get());
    verifyState(expected);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboardAfter);
}

void CompactTextBoxTest::upAndDownKeepTheColumnAcrossWrappedRows_data()
{
    QTest::addColumn<QTestEventList>("toStart");
    QTest::newRow("row start") << keys({});
    QTest::newRow("inside the row") << keys(
        {{Qt::Key_Right}, {Qt::Key_Right}, {Qt::Key_Right}, {Qt::Key_Right}, {Qt::Key_Right}});
    // End stops before the blank the row wrapped at, so this covers the last place in a row.
    QTest::newRow("row end") << keys({{Qt::Key_End}});
}

// Rows of the echo are alike, so each Down must go exactly one row's length
// further at the same x, and as many Ups must come back.
void CompactTextBoxTest::upAndDownKeepTheColumnAcrossWrappedRows()
{
    QFETCH(QTestEventList, toStart);
    box->appendText(frameEcho);
    box->setCaret({});
    toStart.simulate(box.get());
    const TextPoint start = box->caret();
    QVERIFY(caretInView());
    const int x = box->caretRect().left();

    // Even at 8 pixels a row, 20 rows take 160 pixels, more than the height of the box, so the
    // view has to scroll along for the caret to stay visible.
    constexpr int presses = 20;
    qsizetype rowLength = 0;
    for (int i = 0; i < presses; ++i) {
        const qsizetype before = box->caret().column;
        QTest::keyClick(box.get(), Qt::Key_Down);
        QCOMPARE(box->caret().line, qsizetype(0));
        if (i == 0)
            rowLength = box->caret().column - before;
        // The first press measures the row and the later ones are held to it. More than 3 means
        // that a row holds more than one "AB ", so Down did not just step to the next group.
        QVERIFY(rowLength > 3);
        QCOMPARE(box->caret().column - before, rowLength);
        QVERIFY(caretInView());
        QCOMPARE(box->caretRect().left(), x);
    }
    for (int i = 0; i < presses; ++i)
        QTest::keyClick(box.get(), Qt::Key_Up);
    // Compares the exact place, so an error of one column on the way down or up can't pass.
    QCOMPARE(box->caret(), start);
    QVERIFY(caretInView());
}

void CompactTextBoxTest::homeAndEndKeepToTheRow()
{
    box->appendText(frameEcho);
    box->setCaret({});
    QTest::keyClick(box.get(), Qt::Key_Down);
    // From column 0, Down lands at the start of the second row, so this column is the length of
    // the first.
    const qsizetype rowLength = box->caret().column;
    QTest::keyClick(box.get(), Qt::Key_Right);
    QTest::keyClick(box.get(), Qt::Key_End, Qt::ShiftModifier);
    // The row ends before the blank it wrapped at.
    QCOMPARE(box->caret(), (TextPoint{0, 2 * rowLength - 1}));
    // With rows of 60, say, the caret went from 61 to 119, the last column before the blank that
    // closes the second row: 58 characters, which is 60 - 2.
    QCOMPARE(box->selectedText(), frameEcho.mid(rowLength + 1, rowLength - 2));
    QTest::keyClick(box.get(), Qt::Key_Home);
    // Home goes to the start of the wrapped row, not to column 0 of the line.
    QCOMPARE(box->caret(), (TextPoint{0, rowLength}));

    // A row of Chinese wraps without a blank: End takes the whole row.
    const QString chinese = QStringLiteral("语音合成芯片").repeated(100);
    place(chinese + QStringLiteral("|"));
    box->setCaret({});
    QTest::keyClick(box.get(), Qt::Key_Down);
    // This column is both the end of the first row and the start of the second. The selection made
    // with End has to reach that far, with no character held back as for a blank.
    const qsizetype chineseRow = box->caret().column;
    box->setCaret({});
    QTest::keyClick(box.get(), Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(box->selectedText(), chinese.left(chineseRow));
}

void CompactTextBoxTest::pageKeysMoveAScreenful()
{
    box->appendText(logLines(300));
    box->setCaret({});
    QTest::keyClick(box.get(), Qt::Key_PageDown);
    const TextPoint down = box->caret();
    // At least five lines, so that a Page Down which moved only a row or two would fail.
    QVERIFY(down.line >= 5);
    QVERIFY(caretInView());
    QVERIFY(box->verticalScrollBar()->value() > 0);
    QTest::keyClick(box.get(), Qt::Key_PageDown);
    QCOMPARE(box->caret().line, 2 * down.line);
    QTest::keyClick(box.get(), Qt::Key_PageUp);
    QTest::keyClick(box.get(), Qt::Key_PageUp);
    // Two pages up undo two pages down exactly, the column included.
    QCOMPARE(box->caret(), TextPoint{});
    QCOMPARE(box->verticalScrollBar()->value(), 0);
}

void CompactTextBoxTest::appendingLeavesCaretSelectionAndViewAlone()
{
    // There is no line break after "cde", so the first log line is appended to that same line,
    // right behind the caret's text.
    place(QStringLiteral("ab\nc[d|e"));
    box->appendText(logLines(200));
    QCOMPARE(box->caret(), (TextPoint{1, 2}));
    QCOMPARE(box->selectedText(), QStringLiteral("d"));
    QCOMPARE(box->verticalScrollBar()->value(), 0);
    QVERIFY(caretInView());

    // The operator's typing still lands at the caret, in front of the log.
    QTest::keyClicks(box.get(), QStringLiteral("X"));
    // "X" replaces the selected "d", which turns "cde" into "cXe". Had the append moved the caret,
    // the letter would be at the end of the log.
    QCOMPARE(box->toPlainText(), QStringLiteral("ab\ncXe") + logLines(200));

    // Reading further up while lines arrive: the view stays.
    box->verticalScrollBar()->setValue(50);
    box->appendText(logLines(100));
    QCOMPARE(box->verticalScrollBar()->value(), 50);
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(6, 6));
    QCOMPARE(box->caret().line, qsizetype(50));
}

void CompactTextBoxTest::moveCaretToEndShowsTheEnd_data()
{
    QTest::addColumn<QStringList>("appends");
    QStringList logAppends;
    // Each append holds two lines, so the row ends with 5,000 lines and the caret is sent to the
    // end after each of the 2,500 steps.
    for (int i = 0; i < 2500; ++i)
        logAppends << QStringLiteral("发出一帧，字节数  5\n----> FD 00 02 01 %1 \n").arg(i % 100);
    QTest::newRow("thousands of lines") << logAppends;
    QTest::newRow("one frame echo") << QStringList{QStringLiteral("----> ") + frameEcho};
    // The second append ends in "----> " without a line break, so the echo in the third one
    // continues a line that is already laid out.
    QTest::newRow("frame echo between lines")
        << QStringList{logLines(100), QStringLiteral("发出一帧，字节数  4096\n----> "),
                       frameEcho + QStringLiteral("\n"), QStringLiteral("<---- 返回：0x41 \n")};
    // The text ends in a line break, so the end to show is the empty line below the long wrapped
    // one.
    QTest::newRow("frame echo last") << QStringList{logLines(100), frameEcho + u'\n'};
}

void CompactTextBoxTest::moveCaretToEndShowsTheEnd()
{
    QFETCH(QStringList, appends);
    for (const QString& text : appends) {
        box->appendText(text);
        box->moveCaretToEnd();
    }
    QCOMPARE(box->toPlainText(), appends.join(QString()));
    // Holds for the last append only if moving to the end takes in the text added just before.
    QCOMPARE(box->caret(), box->content().end());
    QVERIFY(caretInView());
    QCOMPARE(box->verticalScrollBar()->value(), box->verticalScrollBar()->maximum());
}

void CompactTextBoxTest::scrollBarAtItsMaximumShowsTheEnd_data()
{
    // Columns and rows go into the table of the test being prepared, so the call gives this test
    // the same rows.
    moveCaretToEndShowsTheEnd_data();
}

void CompactTextBoxTest::scrollBarAtItsMaximumShowsTheEnd()
{
    QFETCH(QStringList, appends);
    // The same text as in the test above, but arriving in one piece, so the layout isn't built up
    // step by step.
    box->appendText(appends.join(QString()));
    box->moveCaretToEnd();
    QScrollBar* bar = box->verticalScrollBar();

    bar->setValue(0);
    // Makes sure that the text is taller than the view; otherwise the check after setting the
    // maximum would prove nothing.
    QVERIFY(!caretInView());
    bar->setValue(bar->maximum());
    QVERIFY(caretInView());

    // Scrolled up by the wheel, even inside one long line, the bar must not
    // already stand at its end, or dragging it there could not show the end.
    sendWheel(box->viewport(), QWheelEvent::DefaultDeltasPerStep);
    QVERIFY(!caretInView());
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    QVERIFY(caretInView());
}

void CompactTextBoxTest::emptiedBoxStartsOver_data()
{
    QTest::addColumn<bool>("byKeys");
    QTest::newRow("clear") << false;
    QTest::newRow("Ctrl+A, Delete") << true;
}

void CompactTextBoxTest::emptiedBoxStartsOver()
{
    QFETCH(bool, byKeys);
    // Many lines, one long wrapped line and a view scrolled to the end: emptying has to reset all
    // of it.
    box->appendText(logLines(500) + frameEcho);
    box->moveCaretToEnd();
    // Selects one character, so the later check for no selection has something to find.
    QTest::keyClick(box.get(), Qt::Key_Left, Qt::ShiftModifier);
    if (byKeys) {
        QTest::keyClick(box.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box.get(), Qt::Key_Delete);
    } else {
        box->clear();
    }
    QCOMPARE(box->toPlainText(), QString());
    QCOMPARE(box->caret(), TextPoint{});
    QVERIFY(!box->hasSelection());
    QCOMPARE(box->verticalScrollBar()->maximum(), 0);
    QCOMPARE(box->verticalScrollBar()->value(), 0);
    QVERIFY(caretInView());
    // An old scroll offset or row would leave the caret lower down; an empty box shows it in the
    // top left corner.
    QVERIFY(box->caretRect().top() < 10 && box->caretRect().left() < 10);
    QTest::keyClicks(box.get(), QStringLiteral("FD"));
    verifyState(QStringLiteral("FD|"));
}

void CompactTextBoxTest::clickPutsTheCaretAtTheClickedCharacter_data()
{
    QTest::addColumn<TextPoint>("target");
    QTest::newRow("first character") << TextPoint{0, 0};
    // Column 7 of "<---- 返回：0x41 " is the second Chinese character, so a wrong width for the wide
    // character before it would show.
    QTest::newRow("Chinese character") << TextPoint{0, 7};
    QTest::newRow("inside a line") << TextPoint{1, 4};
    // The line is 60 times "AB ", 180 characters; column 120 is the "A" that starts the 41st
    // group.
    QTest::newRow("second row of a wrapped line") << TextPoint{2, 120};
    QTest::newRow("last line") << TextPoint{3, 2};
}

void CompactTextBoxTest::clickPutsTheCaretAtTheClickedCharacter()
{
    QFETCH(TextPoint, target);
    box->appendText(QStringLiteral("<---- 返回：0x41 \nabc def\n") +
                    QStringLiteral("AB ").repeated(60) + QStringLiteral("\n中文字符"));
    // Measured before the caret is sent away, because measuring moves the caret. The point stays
    // right only while the view doesn't scroll, so the text is kept to a few rows.
    const QPoint at = pointOf(target);
    QVERIFY(caretInView());
    // Puts the caret somewhere else, so that the click has to bring it back.
    box->setCaret(box->content().end());
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(box->caret(), target);
    QVERIFY(!box->hasSelection());
}

void CompactTextBoxTest::clickBesideTheTextGoesToTheNearestEnd()
{
    box->appendText(QStringLiteral("<---- 返回：0x41 \nabc def\nlast"));
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {},
                      QPoint(box->viewport()->width() - 6, pointOf({1, 0}).y()));
    // Right of "abc def" the click counts for that line's end, column 7, and doesn't fall through
    // to the next line.
    QCOMPARE(box->caret(), (TextPoint{1, 7}));
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {},
                      QPoint(box->viewport()->width() - 6, box->viewport()->height() - 3));
    // Below the last line there is no row to hit, and the end of the text is the nearest place.
    QCOMPARE(box->caret(), box->content().end());
}

void CompactTextBoxTest::dragSelectsAndScrollsPastTheEdge()
{
    box->appendText(QStringLiteral("0123456789\nabcdefghij\n") + logLines(200));
    // Both points are taken before the button goes down, since measuring sets the caret and would
    // disturb a selection in progress.
    const QPoint from = pointOf({0, 3});
    const QPoint to = pointOf({1, 5});
    QWidget* viewport = box->viewport();

    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    // From column 3 the first line gives "3456789", then come the line break and the five
    // characters before column 5 of the second line.
    QCOMPARE(box->selectedText(), QStringLiteral("3456789\nabcde"));
    QCOMPARE(box->caret(), (TextPoint{1, 5}));

    // Backwards.
    QTest::mousePress(viewport, Qt::LeftButton, {}, to);
    QTest::mouseMove(viewport, from);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from);
    // The text is the same as when dragging forwards; only the caret tells the direction, as it
    // follows the pointer.
    QCOMPARE(box->selectedText(), QStringLiteral("3456789\nabcde"));
    QCOMPARE(box->caret(), (TextPoint{0, 3}));

    // Held below the box, each move scrolls a row further.
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    const QPoint below(from.x(), viewport->height() + 10);
    for (int i = 0; i < 30; ++i)
        QTest::mouseMove(viewport, below + QPoint(i % 2, 0));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, below);
    QVERIFY(box->caret().line >= 30);
    QVERIFY(caretInView());
    // The fixed end must stay at the pressed character, although that has long been scrolled out
    // of view.
    QVERIFY(box->selectedText().startsWith(QStringLiteral("3456789\nabcdefghij\n<---- 0x00")));
}

void CompactTextBoxTest::shiftClickExtendsTheSelection()
{
    box->appendText(QStringLiteral("abc\ndef"));
    const QPoint at = pointOf({1, 2});
    // Becomes the fixed end of the selection: from {0, 1} to the click at {1, 2} the text is
    // "bc\nde". It has to come after pointOf(), which leaves the caret elsewhere.
    box->setCaret({0, 1});
    QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::ShiftModifier, at);
    QCOMPARE(box->caret(), (TextPoint{1, 2}));
    QCOMPARE(box->selectedText(), QStringLiteral("bc\nde"));
}

void CompactTextBoxTest::doubleClickSelectsTheWordUnderThePointer_data()
{
    QTest::addColumn<TextPoint>("character");
    QTest::addColumn<qreal>("intoCharacter");
    QTest::addColumn<QString>("word");
    // In "----> AB CD EF" the "C" is at column 9, "D" at 10 and "F" at 13; column 14 is the end of
    // the line.
    QTest::newRow("first letter, left half") << TextPoint{0, 9} << 0.2 << "CD";
    // A point 0.8 into "D" is nearest to caret place 11, beside the blank. The word must come from
    // the character under the pointer, not from that place.
    QTest::newRow("last letter, right half") << TextPoint{0, 10} << 0.8 << "CD";
    QTest::newRow("last letter of the line, right half") << TextPoint{0, 13} << 0.8 << "EF";
    QTest::newRow("right of the line's end") << TextPoint{0, 14} << 0.5 << "EF";
    QTest::newRow("inside a word") << TextPoint{1, 4} << 0.5 << "words";
}

void CompactTextBoxTest::doubleClickSelectsTheWordUnderThePointer()
{
    QFETCH(TextPoint, character);
    QFETCH(qreal, intoCharacter);
    QFETCH(QString, word);
    box->appendText(QStringLiteral("----> AB CD EF\nthe words here"));
    const QPoint at = pointOf(character, intoCharacter);
    // Takes the caret away from the measured word, so the selection can only come from the double
    // click.
    box->setCaret({});
    QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(box->selectedText(), word);
}

void CompactTextBoxTest::wheelScrollsByRows_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("one long line") << frameEcho;
    QTest::newRow("many lines") << logLines(300);
}

void CompactTextBoxTest::wheelScrollsByRows()
{
    QFETCH(QString, text);
    box->appendText(text);
    QWidget* viewport = box->viewport();
    // Finds the start of a row by pressing Down from the top, which works alike for rows of one
    // wrapped line and for separate lines. Each call moves the caret.
    const auto startOfRow = [this](int row) {
        box->setCaret({});
        for (int i = 0; i < row; ++i)
            QTest::keyClick(box.get(), Qt::Key_Down);
        return box->caret();
    };
    // A setting of the platform, so the expected places are worked out from it instead of assuming
    // a number.
    const int rows = QApplication::wheelScrollLines();
    const TextPoint afterOneNotch = startOfRow(rows);
    const TextPoint afterTwoNotches = startOfRow(2 * rows);
    // If Down did nothing, or a notch were zero rows, the comparisons below would pass without any
    // scrolling.
    QVERIFY(afterOneNotch != TextPoint{});
    // Brings the view back to the top, as counting the rows may have scrolled it.
    box->setCaret({});
    const QPoint topLeft(6, box->caretRect().center().y());
    // Reads which text is at the top of the view by clicking there. The x of 6 is close enough to
    // the left edge to hit the row's first place, and the clicked row is already visible, so the
    // click itself scrolls nothing.
    const auto topRowStart = [&] {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, topLeft);
        return box->caret();
    };

    sendWheel(viewport, -QWheelEvent::DefaultDeltasPerStep);
    QCOMPARE(topRowStart(), afterOneNotch);
    // Two half notches make one.
    sendWheel(viewport, -QWheelEvent::DefaultDeltasPerStep / 2);
    // Half a notch moves nothing yet but has to be remembered, or the second half could not
    // complete the step.
    QCOMPARE(topRowStart(), afterOneNotch);
    sendWheel(viewport, -QWheelEvent::DefaultDeltasPerStep / 2);
    QCOMPARE(topRowStart(), afterTwoNotches);
    // Nothing above the first row.
    sendWheel(viewport, 3 * QWheelEvent::DefaultDeltasPerStep);
    // The view is two notches down and gets three up, so the last one has to stop at the first
    // row.
    QCOMPARE(topRowStart(), TextPoint{});

    // Nothing below the last row.
    box->moveCaretToEnd();
    const QRect end = box->caretRect();
    sendWheel(viewport, -QWheelEvent::DefaultDeltasPerStep);
    // The caret didn't move, so an unchanged rectangle means that the view didn't either.
    QCOMPARE(box->caretRect(), end);
}

void CompactTextBoxTest::scrollBarAndViewAgree()
{
    box->appendText(logLines(1000));
    QScrollBar* bar = box->verticalScrollBar();
    bar->setValue(500);
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(6, 6));
    QCOMPARE(box->caret().line, qsizetype(500));

    bar->setValue(0);
    sendWheel(box->viewport(), -2 * QWheelEvent::DefaultDeltasPerStep);
    // The other direction: the wheel moves the view, and the bar has to follow by the same number
    // of rows.
    QCOMPARE(bar->value(), 2 * QApplication::wheelScrollLines());
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(6, 6));
    QCOMPARE(box->caret().line, qsizetype(bar->value()));
}

void CompactTextBoxTest::scrollBarArrowsStepRowsThroughALongLine()
{
    box->appendText(frameEcho + QStringLiteral("\ntail"));
    box->setCaret({});
    QScrollBar* bar = box->verticalScrollBar();
    const QPoint topLeft(6, box->caretRect().center().y());
    // One step is one row, not one line; a step by lines would jump over the whole echo to "tail".
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, topLeft);
    QCOMPARE(box->caret().line, qsizetype(0));
    QVERIFY(box->caret().column > 0);
    const qsizetype secondRowStart = box->caret().column;

    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, topLeft);
    // Still in the first line and further along, so this is the third row.
    QVERIFY(box->caret().column > secondRowStart);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, topLeft);
    // One step back reaches exactly the column where the second row began.
    QCOMPARE(box->caret(), (TextPoint{0, secondRowStart}));

    // Page clicks go all the way down; the bar is at its end when the view is.
    for (int page = 0; page < 200 && bar->value() < bar->maximum(); ++page)
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // The loop stops after 200 pages, so a bar that never reached its end would fail here instead
    // of hanging the test.
    QCOMPARE(bar->value(), bar->maximum());
    box->moveCaretToEnd();
    // Going to the end must not find more text below what the bar called its maximum.
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(caretInView());
}

void CompactTextBoxTest::inputMethodCommitGoesInAtTheCaret_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("commit");
    QTest::addColumn<int>("replaceFrom");
    QTest::addColumn<int>("replaceLength");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char* name, const char* start, const char* commit, int from,
                        int length, const char* expected) {
        QTest::newRow(name) << QString::fromUtf8(start) << QString::fromUtf8(commit) << from
                            << length << QString::fromUtf8(expected);
    };
    row("at the caret", "ab|cd", "中文", 0, 0, "ab中文|cd");
    // The selection goes first, then the text comes in where it stood.
    row("over the selection", "a[bc|d", "语", 0, 0, "a语|d");
    // The start counts from the caret: -1 with length 1 takes the "b" and puts "X" in its place.
    row("replacing the character before", "ab|cd", "X", -1, 1, "aX|cd");
    row("on the second line", "ab\nc|d", "音", 0, 0, "ab\nc音|d");
}

void CompactTextBoxTest::inputMethodCommitGoesInAtTheCaret()
{
    QFETCH(QString, start);
    QFETCH(QString, commit);
    QFETCH(int, replaceFrom);
    QFETCH(int, replaceLength);
    QFETCH(QString, expected);
    place(start);
    QInputMethodEvent event;
    event.setCommitString(commit, replaceFrom, replaceLength);
    QCoreApplication::sendEvent(box.get(), &event);
    verifyState(expected);
}

void CompactTextBoxTest::preeditIsShownButIsNotText()
{
    place(QStringLiteral("ab中|cd"));
    // The caret's x with the character really in the text, kept for comparison with the composed
    // one below.
    const int committedX = box->caretRect().left();
    place(QStringLiteral("ab|cd"));
    const int before = box->caretRect().left();

    const QString preedit = QStringLiteral("zhong");
    // The attribute puts the composition's own caret behind its fifth letter, so the drawn caret
    // moves right although the place in the text stays at column 2.
    QInputMethodEvent composing(preedit,
                                {{QInputMethodEvent::Cursor, int(preedit.size()), 1, QVariant()}});
    QCoreApplication::sendEvent(box.get(), &composing);
    QCOMPARE(box->toPlainText(), QStringLiteral("abcd"));
    QCOMPARE(box->caret(), (TextPoint{0, 2}));
    QVERIFY(box->caretRect().left() > before);
    QInputMethodQueryEvent query(Qt::ImSurroundingText);
    QCoreApplication::sendEvent(box.get(), &query);
    // The input method must not get its own unfinished letters back as surrounding text.
    QCOMPARE(query.value(Qt::ImSurroundingText).toString(), QStringLiteral("abcd"));

    // The event carries a commit and no composition, so it ends "zhong" and inserts the character
    // in one go.
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("中"));
    QCoreApplication::sendEvent(box.get(), &committed);
    verifyState(QStringLiteral("ab中|cd"));
    // The same x as for plain text: no width of the composition is left over.
    QCOMPARE(box->caretRect().left(), committedX);

    // A composition given up leaves nothing behind.
    QCoreApplication::sendEvent(box.get(), &composing);
    // An event with neither composition nor commit text is how an input method gives up.
    QInputMethodEvent cancelled;
    QCoreApplication::sendEvent(box.get(), &cancelled);
    verifyState(QStringLiteral("ab中|cd"));
    QCOMPARE(box->caretRect().left(), committedX);
}

void CompactTextBoxTest::inputMethodQueriesDescribeTheCaret()
{
    place(QStringLiteral("ab\nc[d|e\n") + frameEcho);
    const Qt::InputMethodQueries asked = Qt::ImEnabled | Qt::ImCursorRectangle |
                                         Qt::ImSurroundingText | Qt::ImCursorPosition |
                                         Qt::ImAnchorPosition | Qt::ImCurrentSelection;
    QInputMethodQueryEvent query(asked);
    QCoreApplication::sendEvent(box.get(), &query);
    QVERIFY(query.value(Qt::ImEnabled).toBool());
    const QRect rect = query.value(Qt::ImCursorRectangle).toRect();
    QVERIFY(!rect.isEmpty());
    QVERIFY(box->rect().contains(rect));
    // caretRect() counts from the viewport and the query answer from the box, so they differ by
    // the viewport's position.
    QCOMPARE(rect, box->caretRect().translated(box->viewport()->pos()));
    // Only the caret's line is handed over, and the two positions below count within it: caret 2
    // and anchor 1 enclose the "d".
    QCOMPARE(query.value(Qt::ImSurroundingText).toString(), QStringLiteral("cde"));
    QCOMPARE(query.value(Qt::ImCursorPosition).toInt(), 2);
    QCOMPARE(query.value(Qt::ImAnchorPosition).toInt(), 1);
    QCOMPARE(query.value(Qt::ImCurrentSelection).toString(), QStringLiteral("d"));

    // Deep in a wrapped line the rectangle follows the row, not the line's top.
    box->setCaret({2, 500});
    QInputMethodQueryEvent deep(Qt::ImCursorRectangle | Qt::ImSurroundingText);
    QCoreApplication::sendEvent(box.get(), &deep);
    const QRect deepRect = deep.value(Qt::ImCursorRectangle).toRect();
    QVERIFY(!deepRect.isEmpty());
    QVERIFY(box->rect().contains(deepRect));
    QCOMPARE(deepRect, box->caretRect().translated(box->viewport()->pos()));
    // The whole line again, not just the rows in view.
    QCOMPARE(deep.value(Qt::ImSurroundingText).toString(), frameEcho);
}

void CompactTextBoxTest::contextMenuActionsFollowTheState_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QStringList>("enabled");
    const auto row = [](const char* name, const char* start, const char* clipboard,
                        const QStringList& enabled) {
        QTest::newRow(name) << QString::fromUtf8(start) << QString::fromUtf8(clipboard) << enabled;
    };
    // Without text there is nothing to select, so even "Select All" is off. The lists follow the
    // menu's order.
    row("empty box, empty clipboard", "|", "", {});
    row("text, no selection, clipboard", "ab|", "x", {"Paste", "Select All"});
    row("selection, empty clipboard", "[ab|", "", {"Cut", "Copy", "Delete", "Select All"});
    row("selection and clipboard", "a[b|", "x", {"Cut", "Copy", "Paste", "Delete", "Select All"});
}

void CompactTextBoxTest::contextMenuActionsFollowTheState()
{
    QFETCH(QString, start);
    QFETCH(QString, clipboard);
    QFETCH(QStringList, enabled);
    place(start);
    QGuiApplication::clipboard()->setText(clipboard);
    // The menu belongs to the caller. It is asked for after text and clipboard are set, so that
    // its entries reflect them.
    const std::unique_ptr<QMenu> menu(box->createStandardContextMenu());
    QCOMPARE(enabledActions(*menu), enabled);
}

void CompactTextBoxTest::contextMenuActionsDoWhatTheySay_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("clipboardBefore");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("clipboardAfter");
    const auto row = [](const char* action, const char* start, const char* clipboardBefore,
                        const char* expected, const char* clipboardAfter) {
        // The action's name serves as the row's name too, so it may appear only once in the table.
        QTest::newRow(action) << QString::fromUtf8(action) << QString::fromUtf8(start)
                              << QString::fromUtf8(clipboardBefore) << QString::fromUtf8(expected)
                              << QString::fromUtf8(clipboardAfter);
    };
    row("Copy", "a[b\nc|d", "", "a[b\nc|d", "b\nc");
    row("Cut", "a[bc|d", "", "a|d", "bc");
    row("Paste", "a|d", "b\r\nc", "ab\nc|d", "b\r\nc");
    // Unlike "Cut", this leaves the clipboard as it was.
    row("Delete", "a[b\nc|d", "kept", "a|d", "kept");
    row("Select All", "ab\n|cd", "", "[ab\ncd|", "");
}

void CompactTextBoxTest::contextMenuActionsDoWhatTheySay()
{
    QFETCH(QString, action);
    QFETCH(QString, start);
    QFETCH(QString, clipboardBefore);
    QFETCH(QString, expected);
    QFETCH(QString, clipboardAfter);
    place(start);
    QGuiApplication::clipboard()->setText(clipboardBefore);
    // Has to live until the action has been triggered, since the chosen entry comes from it.
    const std::unique_ptr<QMenu> menu(box->createStandardContextMenu());
    QAction* chosen = actionNamed(*menu, action);
    QVERIFY(chosen);
    // Triggering a disabled action does nothing, so this tells a wrong state apart from a wrong
    // effect.
    QVERIFY(chosen->isEnabled());
    chosen->trigger();
    verifyState(expected);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboardAfter);
}

void CompactTextBoxTest::resizingRewrapsAndKeepsTheEndInView()
{
    box->appendText(logLines(50) + frameEcho + QStringLiteral("\n<---- 返回：0x41 \n"));
    const int wideRows = rowsOfLine(50);
    QVERIFY(wideRows > 10);

    box->moveCaretToEnd();
    box->resize(300, 145);
    QVERIFY(caretInView());
    // The narrower box has more rows, so the bar's maximum grows and its value has to grow with
    // it.
    QCOMPARE(box->verticalScrollBar()->value(), box->verticalScrollBar()->maximum());
    const int narrowRows = rowsOfLine(50);
    // The width falls to 300 of 537 pixels, which makes roughly 1.8 times as many rows; 1.5 times
    // leaves room for rounding at the row ends. With 200 wide rows, more than 300 are needed.
    QVERIFY2(narrowRows > wideRows * 3 / 2,
             qPrintable(QStringLiteral("%1 rows, wide %2").arg(narrowRows).arg(wideRows)));

    // Counting the rows moved the caret and the view, so both go back to the end before the next
    // change of size.
    box->moveCaretToEnd();
    // Only the height changes now: the rows stay as they are, but fewer fit, and the end would
    // drop out of a view that kept its top.
    box->resize(537, 80);
    QVERIFY(caretInView());
    box->resize(537, 145);
    QVERIFY(caretInView());
    // Back at the first width, the count has to be the first one again, with nothing kept from the
    // narrow layout.
    QCOMPARE(rowsOfLine(50), wideRows);
}

QTEST_MAIN(CompactTextBoxTest)
#include "compacttextbox_test.moc"
