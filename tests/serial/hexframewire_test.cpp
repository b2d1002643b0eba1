/*
 * Drives the bench window's controls over a pseudo-terminal and compares what arrives at the far
 * end with literal frames. Each test opens its own pty and window, so no bytes carry over.
 */
#include "support/benchwindow.h"
#include "support/ptypair.h"

#include <QScrollBar>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

QByteArray bytes(const char* hexPairs)
{
    return QByteArray::fromHex(hexPairs);
}

} // namespace

// The board's side of COM1 sees exactly the bytes the bench echoes.
class HexFrameWireTest : public QObject {
    Q_OBJECT
private slots:
    void typedFrameReachesTheBoardByteForByte();
    void tagFramesGoOutAloneAndTheResetSendsOnlyD();
};

void HexFrameWireTest::typedFrameReachesTheBoardByteForByte()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    BenchWindow bench(pty.slavePath());
    QCOMPARE(bench.messages.shown, QStringList());

    const QByteArray typed =
        bytes("FD001E0101BBB6D3ADB9DBBFB4D3EFD2F4BACFB3C9CFB5CDB3B5C4D1DDCABEA3A1");
    bench.click("Command29");
    // Asking for one byte more than expected lets a stray extra byte show up as a mismatch.
    QCOMPARE(pty.readAtLeast(typed.size() + 1, 300ms), typed);

    bench.click("Command30");
    // The length 0x23 is 35: the two bytes 01 01 plus the 33 typed bytes, whose own FD header
    // travels as payload.
    const QByteArray withHeader = bytes("FD00230101") + typed;
    QCOMPARE(pty.readAtLeast(withHeader.size() + 1, 300ms), withHeader);

    // A refused text sends nothing at all.
    bench.control<QPlainTextEdit>("Text5")->setPlainText(QStringLiteral("FD 00 01 0G"));
    bench.click("Command29");
    QCOMPARE(pty.readAtLeast(1, 200ms), QByteArray());
}

void HexFrameWireTest::tagFramesGoOutAloneAndTheResetSendsOnlyD()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    BenchWindow bench(pty.slavePath());

    auto* volume = bench.control<QScrollBar>("HScroll1");
    volume->setValue(11);
    // Scroll position 11 goes out as the text [v10], with length 2 + 5 = 7.
    QCOMPARE(pty.readAtLeast(11, 300ms), bytes("FD000701015B7631305D"));
    bench.click("Command34");
    // Just [d], length 2 + 3 = 5; a volume tag sent along with it would fail here.
    QCOMPARE(pty.readAtLeast(9, 300ms), bytes("FD000501015B645D"));
}

QTEST_MAIN(HexFrameWireTest)
#include "hexframewire_test.moc"
