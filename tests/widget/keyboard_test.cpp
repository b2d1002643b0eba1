/*
 * Checks that a BenchWindow can be worked by keyboard alone: Tab order, scroll bars, buttons,
 * shortcuts and drop-down lists, and what a screen reader is told. Tests send key events to the
 * widgets, then compare focus, widget values or the window's log, where an expected frame is
 * written in hex and passed through echo(). readingOrder is the shared yardstick: one test walks
 * it in both directions, another counts Tabs by it, and a third checks that its controls are not
 * hidden. Tests that depend on focus build a ShownBench, since focus is followed through the
 * active window.
 */
#include "support/benchwindow.h"
#include "support/testbytes.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The Tab order of the window, as the layout reads: the send box, the
// frames on the right top to bottom, the row of buttons, the work log, the
// other buttons, the hex box.
const QStringList readingOrder = {
    u"Text3"_s,    u"Option3"_s,   u"Combo1"_s,    u"Combo2"_s,    u"Combo4"_s,    u"HScroll1"_s,
    u"HScroll3"_s, u"HScroll2"_s,  u"Command34"_s, u"Command6"_s,  u"Command7"_s,  u"Command8"_s,
    u"Command9"_s, u"Command28"_s, u"Command11"_s, u"Command5"_s,  u"Command15"_s, u"Check5"_s,
    u"Check1"_s,   u"Text4"_s,     u"Command2"_s,  u"Command31"_s, u"Command3"_s,  u"Command32"_s,
    u"Text5"_s,    u"Command29"_s, u"Command1"_s,  u"Command30"_s, u"Combo5"_s};

// Gives an empty name when nothing has focus, so lost focus shows up as a failed comparison
// instead of a null dereference.
QString focusName()
{
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
}

// The stops one key visits from `start` until focus comes back to it.
QStringList stopsFrom(QWidget* start, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    start->setFocus();
    QStringList stops;
    // The body runs before the test because focus is still on `start` at the outset. If focus does
    // not come back, the loop ends at 101 names and the comparison with the 29 in readingOrder
    // fails, rather than the test hanging.
    do {
        stops << focusName();
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    } while (QApplication::focusWidget() != start && stops.size() <= 100);
    return stops;
}

struct ShownBench : BenchWindow {
    ShownBench()
    {
        window->show();
        window->activateWindow();
        // Activation is asynchronous, so wait for it: until then setFocus() does not make a
        // control the application's focus widget.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
};

} // namespace

// A slot with a _data partner runs once per row of that partner. Qt Test pairs them by name, so
// rename both together.
class KeyboardTest : public QObject {
    Q_OBJECT
private slots:
    void tabFollowsTheReadingOrderBothWays();
    void unseenControlsAreHiddenWithTheirState();
    void tabLeavesEachTextBoxUnchanged_data();
    void tabLeavesEachTextBoxUnchanged();
    void tabAfterSynthesisKeepsTheSelectedText();
    void arrowKeysStepABarAndSendItsTag_data();
    void arrowKeysStepABarAndSendItsTag();
    void returnAndEnterClickTheFocusedButton_data();
    void returnAndEnterClickTheFocusedButton();
    void shortcutsReachSynthesisAndStopFromAnywhere();
    void escapeOnAnOpenListOnlyClosesIt();
    void listsAreHeardWithTheirLabelAndChosenEntry();
};

void KeyboardTest::tabFollowsTheReadingOrderBothWays()
{
    ShownBench bench;
    QWidget* text3 = bench.control("Text3");
    QCOMPARE(stopsFrom(text3, Qt::Key_Tab), readingOrder);
    QStringList backwards = stopsFrom(text3, Qt::Key_Backtab, Qt::ShiftModifier);
    // Backwards the walk gives Text3, Combo5, Command30 and so on to Option3. Keeping the first
    // entry and reversing the rest gives Text3, Option3 ... Combo5, which the same list can check.
    std::reverse(backwards.begin() + 1, backwards.end());
    QCOMPARE(backwards, readingOrder);
}

void KeyboardTest::unseenControlsAreHiddenWithTheirState()
{
    // The window is not shown here. isHidden() still tells the two groups apart, because it is
    // about the widget itself, while isVisible() would be false for every child of an unshown
    // window.
    BenchWindow bench;
    // Outside their frame, outside the window, or behind the send box.
    for (const char* name : {"Label5", "Command20", "Check4", "Check2", "Check3", "Command27",
                             "Frame15", "Text1", "Label6", "Label7", "Command4"})
        QVERIFY2(bench.control(name)->isHidden(), name);
    // Hidden controls still hold state: Check2 has to be ticked, and Combo3, which is not in the
    // list above, has to stand on its second entry.
    QVERIFY(bench.control<QCheckBox>("Check2")->isChecked());
    QCOMPARE(bench.control<QComboBox>("Combo3")->currentIndex(), 1);
    for (const QString& name : readingOrder)
        QVERIFY2(!bench.control(name.toLatin1().constData())->isHidden(), qPrintable(name));
}

void KeyboardTest::tabLeavesEachTextBoxUnchanged_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<bool>("tabTyped");
    // The neighbours are those in readingOrder. The send box comes first there, so its previous
    // stop wraps round to Combo5, the last.
    QTest::newRow("send box") << "Text3"
                              << "Option3"
                              << "Combo5" << true;
    QTest::newRow("work log") << "Text4"
                              << "Command2"
                              << "Check1" << true;
    QTest::newRow("hex box") << "Text5"
                             << "Command29"
                             << "Command32" << true;
}

void KeyboardTest::tabLeavesEachTextBoxUnchanged()
{
    QFETCH(QString, box);
    QFETCH(QString, next);
    QFETCH(QString, previous);
    ShownBench bench;
    auto* edit = bench.control<QPlainTextEdit>(box.toLatin1().constData());
    edit->setPlainText(u"ab"_s);
    edit->setFocus();
    // setPlainText() leaves the cursor at the start. Moved to the end, it makes the tab typed
    // below a suffix: "ab" becomes "ab\t".
    edit->moveCursor(QTextCursor::End);
    QTest::keyClick(edit, Qt::Key_Tab);
    QCOMPARE(focusName(), next);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusName(), previous);
    QCOMPARE(edit->toPlainText(), u"ab"_s);
    // Ctrl+Tab types the tab.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(focusName(), box);
    QCOMPARE(edit->toPlainText(), u"ab\t"_s);
}

// Synthesis leaves focus in the send box with the whole text selected, so a Tab that typed would
// replace all of it.
void KeyboardTest::tabAfterSynthesisKeepsTheSelectedText()
{
    ShownBench bench;
    auto* text3 = bench.control<QPlainTextEdit>("Text3");
    const QString text = text3->toPlainText();
    bench.click("Command6");
    QCOMPARE(focusName(), u"Text3"_s);
    // Sizes are compared because selectedText() returns line breaks as U+2029, so its characters
    // can differ from the plain text even when everything is selected.
    QCOMPARE(text3->textCursor().selectedText().size(), text.size());
    QTest::keyClick(text3, Qt::Key_Tab);
    QCOMPARE(text3->toPlainText(), text);
    QCOMPARE(focusName(), u"Option3"_s);
}

void KeyboardTest::arrowKeysStepABarAndSendItsTag_data()
{
    QTest::addColumn<QString>("bar");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("frame");
    // After FD come two length bytes: 00 06 counts 01 01 5B 76 36 5D, whose last four are the
    // ASCII tag [v6]. The digit is one less than the bar's value: 7 sends 6 (36) and 5 sends 4
    // (34).
    QTest::newRow("volume up") << "HScroll1" << int(Qt::Key_Right) << 7
                               << "FD 00 06 01 01 5B 76 36 5D";
    QTest::newRow("tone down") << "HScroll3" << int(Qt::Key_Left) << 5
                               << "FD 00 06 01 01 5B 74 34 5D";
    QTest::newRow("speed up") << "HScroll2" << int(Qt::Key_Right) << 7
                              << "FD 00 06 01 01 5B 73 36 5D";
}

void KeyboardTest::arrowKeysStepABarAndSendItsTag()
{
    QFETCH(QString, bar);
    QFETCH(int, key);
    QFETCH(int, value);
    QFETCH(QString, frame);
    ShownBench bench;
    auto* scrollBar = bench.control<QScrollBar>(bar.toLatin1().constData());
    // Reached by Tab, as the operator reaches it.
    bench.control("Text3")->setFocus();
    // Text3 has index 0, so a bar's index is the number of Tabs to it: five for HScroll1, seven
    // for HScroll2. An unlisted name gives -1 and no Tabs, and the focus check below fails.
    for (int i = 0; i < readingOrder.indexOf(bar); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), scrollBar);
    QTest::keyClick(scrollBar, Qt::Key(key));
    QCOMPARE(scrollBar->value(), value);
    // The whole log must equal one frame, so tabbing past the other controls must have sent
    // nothing.
    QCOMPARE(bench.log(), echo(frame.toLatin1().constData()));
}

void KeyboardTest::returnAndEnterClickTheFocusedButton_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    // The numeric pad's Enter is a different Qt key from Return and carries KeypadModifier, so it
    // needs its own row.
    QTest::newRow("Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

void KeyboardTest::returnAndEnterClickTheFocusedButton()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    ShownBench bench;
    QWidget* stop = bench.control("Command7");
    stop->setFocus();
    QTest::keyClick(stop, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(bench.log(), echo("FD 00 01 02"));
}

void KeyboardTest::shortcutsReachSynthesisAndStopFromAnywhere()
{
    ShownBench bench;
    auto* synthesis = bench.control<QPushButton>("Command6");
    auto* stop = bench.control<QPushButton>("Command7");
    QCOMPARE(synthesis->text(), u"合成"_s);
    QCOMPARE(stop->text(), u"停止"_s);
    QCOMPARE(synthesis->toolTip(), u"合成 (Ctrl+Return)"_s);
    QCOMPARE(stop->toolTip(), u"停止 (Esc)"_s);

    QSignalSpy synthesised(synthesis, &QPushButton::clicked);
    QSignalSpy stopped(stop, &QPushButton::clicked);
    // Two text boxes, a list, a scroll bar and a button: widgets that handle keys differently and
    // could swallow a shortcut.
    for (const char* from : {"Text3", "Text4", "Combo1", "HScroll2", "Command32"}) {
        QWidget* control = bench.control(from);
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(synthesised.size(), 1);
        // Escape goes to the current focus widget, not to `control`, because synthesis moves focus
        // to the send box.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(stopped.size(), 1);
        synthesised.clear();
        stopped.clear();
    }
    // The last round's frames: the text, then the stop.
    QVERIFY(bench.log().endsWith(echo("FD 00 01 02")));
}

// Esc closes an open list and sends nothing; 停止's shortcut waits for the
// next Esc.
void KeyboardTest::escapeOnAnOpenListOnlyClosesIt()
{
    ShownBench bench;
    auto* speaker = bench.control<QComboBox>("Combo4");
    speaker->setFocus();
    QTest::keyClick(speaker, Qt::Key_Down, Qt::AltModifier);
    // The list may open and close only after some events have run, so both states are waited for.
    QVERIFY(QTest::qWaitFor([&] { return speaker->view()->isVisible(); }));
    QWidget* popup = QApplication::activePopupWidget();
    QVERIFY(popup);
    // While a popup is open it receives the keys, so Escape is sent there and not to the combo
    // box.
    QTest::keyClick(popup, Qt::Key_Escape);
    QVERIFY(QTest::qWaitFor([&] { return !speaker->view()->isVisible(); }));
    QCOMPARE(bench.log(), QString());
    QCOMPARE(speaker->currentIndex(), 0);
    QTest::keyClick(speaker, Qt::Key_Escape);
    QCOMPARE(bench.log(), echo("FD 00 01 02"));
}

// A reader hears a list as its label (the labelled-by relation Orca reads)
// and its chosen entry (the name, which Qt's Linux bridge passes on, and
// announces again when the entry changes); a port entry is described by its
// device.
void KeyboardTest::listsAreHeardWithTheirLabelAndChosenEntry()
{
    ShownBench bench;
    const std::pair<const char*, const char*> lists[] = {
        {"Combo1", "Label9"}, {"Combo2", "Label10"}, {"Combo4", "Label8"}, {"Combo5", "Label13"}};
    for (const auto& [name, labelName] : lists) {
        auto* combo = bench.control<QComboBox>(name);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(combo);
        QAccessibleInterface* label =
            QAccessible::queryAccessibleInterface(bench.control<QLabel>(labelName));
        QCOMPARE(list->text(QAccessible::Name), combo->currentText());
        // The label first; Qt adds the frame around it.
        const auto relations = list->relations(QAccessible::Label);
        QVERIFY2(!relations.isEmpty() && relations.first().first == label, name);
    }
    // The test does not set ORK7350_COM1 itself: it relies on the variable holding this path when
    // the window is built.
    auto* port = bench.control<QComboBox>("Combo1");
    QCOMPARE(QAccessible::queryAccessibleInterface(port)->text(QAccessible::Description),
             u"/nonexistent/ork7350-com1（由环境变量ORK7350_COM1指定）"_s);
}

// The Q_OBJECT class is defined in a .cpp, so moc's output has to be included after it for the
// test to link.
QTEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"
