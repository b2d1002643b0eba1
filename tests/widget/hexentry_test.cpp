/*
 * Checks how hex text typed into Text5 becomes a frame, with Command29 sending the bytes as they
 * are and Command30 putting a five-byte header in front. Results are read from the echo in the
 * log, from the frame kept in the window's state and from the messages shown. Refused text must
 * leave the log as it was. Command2 empties the log between steps, so each comparison covers one
 * send.
 */
#include "support/benchwindow.h"
#include "support/testbytes.h"

#include <QComboBox>
#include <QtTest>

namespace {

const QString initialBytes =
    QStringLiteral("FD 00 1E 01 01 BB B6 D3 AD B9 DB BF B4 D3 EF D2 F4 BA CF B3 C9 CF B5 CD B3 B5 "
                   "C4 D1 DD CA BE A3 A1");
const QString notHexMessage = QStringLiteral("格式不匹配，不是16进制数值");

QPlainTextEdit* hexBox(const BenchWindow& bench)
{
    return bench.control<QPlainTextEdit>("Text5");
}

} // namespace

class HexEntryTest : public QObject {
    Q_OBJECT
private slots:
    void initialTextGoesOutAsTypedOrWithTheHeader();
    void typedPairsAreSentAsTyped();
    void malformedTextIsRefusedAndNothingIsEchoed_data();
    void malformedTextIsRefusedAndNothingIsEchoed();
    void emptyBoxDoesNothing();
    void textsOverTheLengthLimitAreRefusedWithTheirOwnMessage();
    void chosenEncodingEntryGoesIntoTheHeader_data();
    void chosenEncodingEntryGoesIntoTheHeader();
};

void HexEntryTest::initialTextGoesOutAsTypedOrWithTheHeader()
{
    BenchWindow bench;
    bench.messages.shown.clear();
    bench.click("Command29");
    QCOMPARE(bench.log(), echo(initialBytes));
    // The index of the last byte, one less than the frame's size: 33 bytes give 32.
    QCOMPARE(bench.window->benchState().frameLastIndex, qint16(32));
    QCOMPARE(bench.window->benchState().txFrame.size(), 33);

    bench.click("Command2");
    bench.click("Command30");
    // The count 00 23 is 35: the 33 typed bytes and the two header bytes 01 01 after the count.
    // With FD and the count itself the frame has 38 bytes.
    QCOMPARE(bench.log(), echo(QStringLiteral("FD 00 23 01 01 ") + initialBytes));
    QCOMPARE(bench.window->benchState().frameLastIndex, qint16(37));
    QCOMPARE(bench.window->benchState().txFrame.size(), 38);
    QCOMPARE(bench.messages.shown, QStringList());
}

void HexEntryTest::typedPairsAreSentAsTyped()
{
    BenchWindow bench;
    // Empties the box first, as it starts out with the initial text and the typed keys would be
    // added to that.
    bench.click("Command1");
    // Lower-case digits are accepted and echoed in upper case, and a comma or semicolon separates
    // pairs as well as a blank does.
    QTest::keyClicks(hexBox(bench), QStringLiteral("fd 0a,00;7F"));
    bench.click("Command29");
    QCOMPARE(bench.log(), echo(QStringLiteral("FD 0A 00 7F")));
}

void HexEntryTest::malformedTextIsRefusedAndNothingIsEchoed_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text");
    // Both buttons get the same five texts, ten rows in all, since a check made for only one of
    // them would go unnoticed otherwise.
    for (const char* button : {"Command29", "Command30"}) {
        const QString b = QString::fromLatin1(button);
        QTest::addRow("%s bad digit", button) << b << QStringLiteral("FD 0G");
        QTest::addRow("%s blank then line break", button) << b << QStringLiteral("FD 00 \n");
        QTest::addRow("%s line break inside", button) << b << QStringLiteral("FD\n00 01");
        QTest::addRow("%s one character", button) << b << QStringLiteral("F");
        QTest::addRow("%s Chinese", button) << b << QStringLiteral("合成");
    }
}

void HexEntryTest::malformedTextIsRefusedAndNothingIsEchoed()
{
    QFETCH(QString, button);
    QFETCH(QString, text);
    BenchWindow bench;
    bench.messages.shown.clear();
    // Taken before the click to show that a refusal leaves the frame in the window's state
    // untouched, rather than half filled.
    const QByteArray frameBefore = bench.window->benchState().txFrame;
    hexBox(bench)->setPlainText(text);
    bench.click(button.toLatin1().constData());
    QCOMPARE(bench.messages.shown, QStringList{notHexMessage});
    QCOMPARE(bench.log(), QString());
    QCOMPARE(hexBox(bench)->toPlainText(), text);
    QCOMPARE(bench.window->benchState().txFrame, frameBefore);
}

void HexEntryTest::emptyBoxDoesNothing()
{
    BenchWindow bench;
    bench.messages.shown.clear();
    bench.click("Command1");
    bench.click("Command29");
    bench.click("Command30");
    QCOMPARE(bench.messages.shown, QStringList());
    QCOMPARE(bench.log(), QString());
}

void HexEntryTest::textsOverTheLengthLimitAreRefusedWithTheirOwnMessage()
{
    BenchWindow bench;
    bench.messages.shown.clear();
    // 32767 characters: 10922 pairs and a lone digit.
    hexBox(bench)->setPlainText(QStringLiteral("11 ").repeated(10922) + u'1');
    bench.click("Command30");
    QVERIFY(bench.log().startsWith(
        QStringLiteral("发出一帧，字节数  10927\r\n----> FD 2A AC 01 01 11 ")));
    QCOMPARE(bench.window->benchState().frameLastIndex, qint16(10926));
    QCOMPARE(bench.messages.shown, QStringList());

    bench.click("Command2");
    // 10922 x 3 + 2 = 32768 characters, one over the limit.
    const QStringList tooLong = {QStringLiteral("11 ").repeated(10922) + QStringLiteral("11"),
                                 // 32767 in the box, 32768 with the line break as CR LF
                                 QStringLiteral("11 ").repeated(10922) + u'\n'};
    for (const QString& text : tooLong) {
        hexBox(bench)->setPlainText(text);
        bench.click("Command29");
        bench.click("Command30");
    }
    QCOMPARE(bench.log(), QString());
    const QString limitMessage = bench.messages.shown.value(0);
    // Two texts and two buttons give four messages, all alike. If none came, value(0) is empty and
    // this comparison fails on the size.
    QCOMPARE(bench.messages.shown, QStringList(4, limitMessage));
    QVERIFY(limitMessage.contains(QStringLiteral("32767")));
    QVERIFY(limitMessage != notHexMessage);
}

void HexEntryTest::chosenEncodingEntryGoesIntoTheHeader_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("header");
    // The last header byte equals the entry's position in the list. The count is 4: two header
    // bytes and the two typed ones.
    QTest::newRow("GB2312") << 0 << "FD 00 04 01 00 ";
    QTest::newRow("GBK") << 1 << "FD 00 04 01 01 ";
    QTest::newRow("Big5") << 2 << "FD 00 04 01 02 ";
    QTest::newRow("UTF-16 little-endian") << 3 << "FD 00 04 01 03 ";
    QTest::newRow("UTF-16 big-endian") << 4 << "FD 00 04 01 04 ";
}

void HexEntryTest::chosenEncodingEntryGoesIntoTheHeader()
{
    QFETCH(int, entry);
    QFETCH(QString, header);
    BenchWindow bench;
    // The entry is chosen before sending because the header takes the encoding from the box's
    // current choice; the typed bytes A4 A1 are the same in each row.
    bench.window->chooseEntry(bench.control<QComboBox>("Combo5"), entry);
    hexBox(bench)->setPlainText(QStringLiteral("A4 A1"));
    bench.click("Command30");
    QCOMPARE(bench.log(), echo(header + QStringLiteral("A4 A1")));
    // Sent as typed: the encoding byte only labels them.
    bench.click("Command2");
    bench.click("Command29");
    QCOMPARE(bench.log(), echo(QStringLiteral("A4 A1")));
}

QTEST_MAIN(HexEntryTest)
#include "hexentry_test.moc"
