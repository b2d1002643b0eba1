/*
 * Drives the three loader buttons in a real window and checks what each puts into Text3, then what
 * Command6 sends after a load. Each test runs once per row of its _data slot and builds a new
 * BenchWindow, so no row sees another's text. The sent frame is judged by the byte count in its
 * log echo.
 */
#include "core/crlftext.h"
#include "core/demotexts.h"
#include "support/benchwindow.h"

#include <QComboBox>
#include <QScrollBar>
#include <QtTest>

class DemoTextLoadTest : public QObject {
    Q_OBJECT
private slots:
    void loaderReplacesText3WithItsTextExactly_data();
    void loaderReplacesText3WithItsTextExactly();
    void loadedTextIsSpokenWholeOrCutToTheBudget_data();
    void loadedTextIsSpokenWholeOrCutToTheBudget();
};

void DemoTextLoadTest::loaderReplacesText3WithItsTextExactly_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("text 1") << "Command31" << ork::demonstrationText1();
    QTest::newRow("text 2") << "Command3" << ork::demonstrationText2();
    QTest::newRow("prompt sounds") << "Command32" << ork::promptSoundList();
}

void DemoTextLoadTest::loaderReplacesText3WithItsTextExactly()
{
    QFETCH(QString, button);
    QFETCH(QString, text);
    BenchWindow bench;
    auto* text3 = bench.control<QPlainTextEdit>("Text3");
    // The first load meets typed words that are all selected, the second meets its own text with
    // nothing selected. A loader that inserted instead of replacing would leave the text twice
    // after the second pass.
    QTest::keyClicks(text3, QStringLiteral("operator's own words"));
    text3->selectAll();
    const QString hexBefore = bench.control<QPlainTextEdit>("Text5")->toPlainText();
    const qint16 lastIndexBefore = bench.window->benchState().frameLastIndex;

    for (int load = 0; load < 2; ++load) {
        bench.click(button.toLatin1().constData());
        // The box hands its lines back with bare LF, so they become CRLF before the comparison.
        QCOMPARE(ork::toCrLf(text3->toPlainText()), text);
        QVERIFY(!text3->textCursor().hasSelection());
    }
    // Nothing else moves and nothing is sent.
    QCOMPARE(bench.log(), QString());
    QCOMPARE(bench.control<QPlainTextEdit>("Text5")->toPlainText(), hexBefore);
    QCOMPARE(bench.control<QComboBox>("Combo5")->currentIndex(), 1);
    QCOMPARE(bench.control<QComboBox>("Combo4")->currentIndex(), 0);
    QCOMPARE(bench.control<QScrollBar>("HScroll1")->value(), 6);
    QCOMPARE(bench.window->benchState().frameLastIndex, lastIndexBefore);
    QVERIFY(bench.window->benchState().txFrame.isEmpty());
}

void DemoTextLoadTest::loadedTextIsSpokenWholeOrCutToTheBudget_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("textBytes");
    // GBK sizes: text 1 and the prompt list fit the serial budget, text 2 is cut.
    QTest::newRow("text 1") << "Command31" << 2126;
    QTest::newRow("text 2") << "Command3" << 4090;
    QTest::newRow("prompt sounds") << "Command32" << 969;
}

void DemoTextLoadTest::loadedTextIsSpokenWholeOrCutToTheBudget()
{
    QFETCH(QString, button);
    QFETCH(int, textBytes);
    BenchWindow bench;
    bench.click(button.toLatin1().constData());
    bench.click("Command6");
    const QString echo = bench.log();
    // Five bytes come on top of the text, so text 1 must be echoed as 2126 + 5 = 2131. The CRLF
    // ends the number, so a longer count with the same first digits fails.
    QVERIFY2(echo.startsWith(QStringLiteral("发出一帧，字节数  %1\r\n").arg(textBytes + 5)),
             qPrintable(echo.left(40)));
    QVERIFY(echo.contains(QStringLiteral("----> FD ")));
}

QTEST_MAIN(DemoTextLoadTest)
#include "demotextload_test.moc"
