/*
 * Checks that a caret timeout sets the application-wide cursor flash time to 0 after a spell
 * without input, and puts it back at the next key press and when the timeout object is destroyed.
 * The tests share that one QStyleHints value, so each that changes it has to leave it as it found
 * it.
 */
#include "bench/caretblink.h"
#include "support/benchwindow.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QStyleHints>
#include <QtTest>

using namespace std::chrono_literals;

class CaretBlinkTest : public QObject {
    Q_OBJECT
private slots:
    void caretStopsBlinkingWhenLeftAloneAndBlinksAgainAtTheNextKey();
    void aDesktopThatDoesNotBlinkIsLeftAlone();
    void theWindowStopsItsCaretBlinking();
};

void CaretBlinkTest::caretStopsBlinkingWhenLeftAloneAndBlinksAgainAtTheNextKey()
{
    QStyleHints* hints = QGuiApplication::styleHints();
    const int desktop = hints->cursorFlashTime();
    QVERIFY(desktop > 0);
    QPlainTextEdit box;
    box.show();
    box.setFocus();
    {
        ork::CaretBlinkTimeout timeout(nullptr, 100ms);
        QTRY_VERIFY(timeout.blinkingStopped());
        QCOMPARE(hints->cursorFlashTime(), 0);

        QTest::keyClick(&box, Qt::Key_A);
        QVERIFY(!timeout.blinkingStopped());
        QCOMPARE(hints->cursorFlashTime(), desktop);
        QCOMPARE(box.toPlainText(), QStringLiteral("a"));

        // Typing keeps it blinking; leaving it alone stops it again.
        for (int i = 0; i < 5; ++i) {
            // Five waits of 40 ms make 200 ms, twice the timeout, so the caret can still be
            // blinking only if each key starts the wait afresh.
            QTest::qWait(40);
            QTest::keyClick(&box, Qt::Key_B);
            QVERIFY(!timeout.blinkingStopped());
        }
        QTRY_VERIFY(timeout.blinkingStopped());
    }
    QCOMPARE(hints->cursorFlashTime(), desktop);
}

void CaretBlinkTest::aDesktopThatDoesNotBlinkIsLeftAlone()
{
    QStyleHints* hints = QGuiApplication::styleHints();
    const int desktop = hints->cursorFlashTime();
    hints->setCursorFlashTime(0);
    {
        ork::CaretBlinkTimeout timeout(nullptr, 50ms);
        // Three times the timeout: long enough for it to have run out, yet with a flash time of 0
        // there is nothing to stop.
        QTest::qWait(150);
        QVERIFY(!timeout.blinkingStopped());
        QWidget clicked;
        clicked.show();
        QTest::mouseClick(&clicked, Qt::LeftButton);
        QCOMPARE(hints->cursorFlashTime(), 0);
    }
    QCOMPARE(hints->cursorFlashTime(), 0);
    // The hint outlives this test, so the value read at the start goes back.
    hints->setCursorFlashTime(desktop);
}

void CaretBlinkTest::theWindowStopsItsCaretBlinking()
{
    BenchWindow bench;
    QVERIFY(bench.window->findChild<ork::CaretBlinkTimeout*>());
}

QTEST_MAIN(CaretBlinkTest)
#include "caretblink_test.moc"
