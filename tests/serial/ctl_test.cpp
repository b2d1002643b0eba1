// ork7350ctl end to end: the real program on pseudo-terminals, against the
// chip model and the real ork7350-vboard, and its frames against the window's.
#include "board/virtualboard.h"
#include "chip/eventtext.h"
#include "core/crlftext.h"
#include "ctl/frameplan.h"
#include "ctl/session.h"
#include "link/framelink.h"
#include "support/benchwindow.h"
#include "support/memoryfigures.h"
#include "support/ptypair.h"
#include "support/simulatedbridge.h"
#include "synthesis/codetablefile.h"
#include "synthesis/frametexts.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSerialPort>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>

#include <functional>

#include <pwd.h>
#include <sys/resource.h>

using namespace std::chrono_literals;
using ork::sim::VirtualBoard;

namespace {

// Runs the command line tool as a child process on pseudo-terminals and compares what it sends,
// prints and returns with fixed bytes, with the window's frames or with a chip model. Most tests
// go through runCtl(), which keeps this process's event loop turning, because the board in
// BoardOnPty answers from that same loop. Others hold the QProcess themselves to play the chip
// byte by byte, set an environment or act while the tool runs. Two tests leave the tool out and
// drive its session or its serial link directly.
QString binary(const char* name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

struct Run {
    // Stays -1 when the tool crashed or had to be killed, a value no exit status takes, so a
    // comparison with an expected status fails.
    int exitCode = -1;
    QString out;
    QString err;
    // Dropping empty parts removes the one after the final line break, so last() is the last
    // printed line.
    QStringList outLines() const { return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// Runs ork7350ctl with the event loop going, so a board in this process answers.
Run runCtl(const QStringList& arguments, const QString& program = binary("ork7350ctl"),
           const QByteArray& input = {})
{
    QProcess ctl;
    ctl.start(program, arguments);
    ctl.write(input);
    // The end of input must be sent even when there is none to write: a tool reading "-" would
    // otherwise wait for more until the 60 s are over.
    ctl.closeWriteChannel();
    QEventLoop loop;
    QObject::connect(&ctl, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60s, &loop, &QEventLoop::quit);
    // The finished signal comes once. If the process is already gone, the loop would wait for a
    // signal that no longer comes and only leave after 60 s.
    if (ctl.state() != QProcess::NotRunning)
        loop.exec();
    Run run;
    // The loop was left by the timer. The tool is killed and reaped before ctl is destroyed, and
    // exitCode stays -1, so the caller fails with this text.
    if (ctl.state() != QProcess::NotRunning) {
        ctl.kill();
        ctl.waitForFinished();
        run.err = QStringLiteral("still running after 60 s");
        return run;
    }
    run.exitCode = ctl.exitStatus() == QProcess::NormalExit ? ctl.exitCode() : -1;
    run.out = QString::fromUtf8(ctl.readAllStandardOutput());
    run.err += QString::fromUtf8(ctl.readAllStandardError());
    return run;
}

QString describe(const Run& run)
{
    // Both outputs go in with one arg() call, which replaces in a single pass. With two calls, a
    // "%3" printed by the tool would be taken for a place to fill.
    return QStringLiteral("exit %1\nstdout:\n%2stderr:\n%3")
        .arg(run.exitCode)
        .arg(run.out, run.err);
}

// The chip model on the master side of a pty, speaking fast, keeping every byte it got.
struct BoardOnPty {
    BoardOnPty() : board(pty.masterDescriptor())
    {
        // At this speed a sentence is over almost at once. Tests that need to catch the chip
        // speaking set a lower speed after construction.
        board.setCharactersPerSecond(100000);
        QObject::connect(&board, &VirtualBoard::bytesArrived,
                         [this](const QByteArray& bytes) { received += bytes; });
        board.powerUp();
    }
    QStringList port() const { return {QStringLiteral("--port"), pty.slavePath()}; }
    // Declared before board because members are built in this order and the board takes the master
    // descriptor. On destruction the board goes first, while the descriptor is still open. The
    // connection in the constructor holds this, so a BoardOnPty must stay where it was built.
    PtyPair pty;
    VirtualBoard board;
    QByteArray received;
};

// Returns the path of a UTF-8 file that is closed, and so flushed, by the time a tool can read it.
// An empty text still creates the file, which the tests with an empty text file and with another
// user's log rely on.
QString writeFile(const QTemporaryDir& folder, const char* name, const QString& text)
{
    const QString path = folder.filePath(QLatin1String(name));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
    return path;
}

// A text of many sentences, far longer than one frame.
QString longText(int sentences)
{
    QString text;
    // The number makes each sentence different, so a lost, doubled or swapped frame shows. The
    // endings rotate: sentence 0 ends with a full stop, sentence 4 with a line break, sentence 5
    // with a full stop again, which gives the splitter several kinds of places to cut.
    for (int i = 0; i < sentences; ++i)
        text += u"第%1句话说得很长很长很长很长很长很长很长很长很长很长很长很长"_qs.arg(i) +
                QStringView(u"。！？；\n").at(i % 5);
    return text;
}

using WindowAction = std::function<void(BenchWindow&)>;

// Builds an action to run later on a window that doesn't exist yet, so the text is captured by
// value. The entries follow the order of the encodings in the cases below: 0 gb2312, 1 gbk, 2
// big5, 3 utf16le, 4 utf16be.
WindowAction speak(int encodingEntry, const QString& text)
{
    return [=](BenchWindow& bench) {
        bench.window->chooseEntry(bench.control<QComboBox>("Combo5"), encodingEntry);
        bench.control<QPlainTextEdit>("Text3")->setPlainText(text);
        bench.click("Command6");
    };
}

// The capture copies the pointer, not the name, so button must be a string literal or live as long
// as the action.
WindowAction press(const char* button)
{
    return [=](BenchWindow& bench) { bench.click(button); };
}

// The encoding is chosen as well because a frame that gets its header from the program depends on
// it: the case for Command30 gives big5 to the tool and entry 2 to the window. For Command29 the
// typed bytes are the whole frame.
WindowAction typeHex(const char* button, int encodingEntry, const QString& text)
{
    return [=](BenchWindow& bench) {
        bench.window->chooseEntry(bench.control<QComboBox>("Combo5"), encodingEntry);
        bench.control<QPlainTextEdit>("Text5")->setPlainText(text);
        bench.click(button);
    };
}

} // namespace

// The class has no data members: each slot builds the lines, folders and processes it needs, so
// slots can be run alone or in another order. A test that changes this process's environment must
// put it back itself.
class CtlTest : public QObject {
    Q_OBJECT
private slots:
    void sendsTheWindowsFramesForTheSameInput();
    void aLongFileIsSpokenFrameByFrameEachOnceTheChipIsIdle();
    void aLostIdleAnswerIsAskedForWithAStatusQuery();
    void queryPrintsWhetherTheChipSpeaks();
    void exitStatusTellsWhatWentWrong();
    void aComNumberNoDeviceHoldsOpensNothingAndSaysWhy();
    void badInputSendsNothingAndSaysSoInOneLine();
    void everyJsonEventFollowsTheInstalledSchema();
    void overTheUsbBridgeAChapterGoesInFramesOfItsBudget();
    void aSignalStopsTheChipClosesThePortAndSaysWhy();
    void endlessInputIsSentAsItIsReadInBoundedMemory();
    void onTheSerialLineOnly41MeansReceived();
    void textIsDecodedAsTheLocaleOrInputEncodingSays();
    void portsListsNumbersDevicesAndThoseKeptForAbsentOnes();
    void waitReturnsOnceTheChipIsIdleOrTheDeadlinePasses();
    void logAppendsThePrintedLinesToARegularFileOnly();
    void aLogTheDiskCantTakeIsToldAndTheRunDoesNotEndWith0();
    void bytesFromTheFarEndArePrintedEscaped();
    void aPipeIsSpokenLineByLineAsTheLinesCome();
    void aByteOrderMarkChoosesTheEncodingAndIsNeverSent();
    void aBadByteInAPipeStopsAtTheSameFrameWhateverTheReads();
    void runSendsEachLineOnOnePortAndStopsAtTheFirstFailure();
    void theSerialLinkSaysAFrameIsWrittenOnceTheDriverHasAllOfIt();
    void aRigThatWaitsForEachDoneLineGetsItBeforeItSendsTheNext();
};

// Runs each command line against a chip model, then does the same thing by hand in the real window
// on a second line, and requires the same bytes from both. The window's line has no chip behind
// it; the test reads its far end directly. A change to either program's frames therefore fails
// here unless the other changes with it.
void CtlTest::sendsTheWindowsFramesForTheSameInput()
{
    // 5000 characters of two GBK bytes make 10000 bytes without a single sentence end. A frame
    // text of 4091 bytes has room for at most 2045 of them, so at least three frames are needed
    // and the cuts can't wait for punctuation.
    const QString many = u"合"_qs.repeated(5000);
    const QString chapter = longText(400);
    QTemporaryDir folder;
    const QString manyFile = writeFile(folder, "many.txt", many);
    const QString chapterFile = writeFile(folder, "chapter.txt", chapter);
    // Longer than the first of a text frame's two writes: the window writes
    // it whole, the tool in two; the line carries the same bytes.
    const QString longHex =
        (QStringLiteral("FD 08 1C 01 01 ") + QStringLiteral("B0 A1 ").repeated(1037)).trimmed();

    struct Case {
        const char* name;
        QStringList arguments;
        WindowAction window;
        QStringList before = {}; // run first on the same board, its frames not compared
        QByteArray input = {};   // the tool's standard input
    };
    // Each row pairs the tool's arguments with the window action that must give the same bytes.
    // The length field in longHex fits its contents: 1037 pairs of 2 bytes are 2074, and with the
    // two 01 bytes 2076, which is 081C in hex. If the repeat count changes, that field must change
    // too.
    const Case cases[] = {
        {"say gbk", {"say", "合成"}, speak(1, u"合成"_qs)},
        {"say gb2312", {"--encoding", "gb2312", "say", "欢迎"}, speak(0, u"欢迎"_qs)},
        {"say big5", {"--encoding", "big5", "say", "A合成"}, speak(2, u"A合成"_qs)},
        {"say utf16le", {"--encoding", "utf16le", "say", "A合成"}, speak(3, u"A合成"_qs)},
        {"say utf16be", {"--encoding", "utf16be", "say", "A合成"}, speak(4, u"A合成"_qs)},
        {"unencodable as ?", {"say", "合✓成€"}, speak(1, u"合✓成€"_qs)},
        {"line breaks", {"say", "第一行\n第二行"}, speak(1, u"第一行\n第二行"_qs)},
        {"standard input", {"say", "-"}, speak(1, u"合成\n"_qs), {}, u"合成\n"_qs.toUtf8()},
        {"tags in the text", {"say", "[v3][s8]合成"}, speak(1, u"[v3][s8]合成"_qs)},
        {"no-wait", {"--no-wait", "say", "合成"}, speak(1, u"合成"_qs)},
        // Cut at the budget, each frame in the window's two writes.
        {"a forced cut",
         {"say", "-f", manyFile},
         [&](BenchWindow& bench) {
             // The window sends one frame for each click, so the split the tool does by itself is
             // done here first and each piece spoken on its own.
             for (const QString& piece :
                  ork::splitIntoFrameTexts(many, ork::TextEncoding::Gbk, 4091))
                 speak(1, piece)(bench);
         }},
        {"a chapter in frames",
         {"say", "--file", chapterFile},
         [&](BenchWindow& bench) {
             // The split runs on the text with CR LF, since a line break then counts two bytes and
             // the cuts fall where the tool puts them. Each piece is turned back to plain line
             // breaks before it goes into the text box.
             for (const QString& piece :
                  ork::splitIntoFrameTexts(ork::toCrLf(chapter), ork::TextEncoding::Gbk, 4091))
                 speak(1, ork::fromCrLf(piece))(bench);
         }},
        {"stop", {"stop"}, press("Command7")},
        {"pause", {"pause"}, press("Command8")},
        {"resume", {"resume"}, press("Command9")},
        {"query", {"query"}, press("Command28")},
        {"sleep", {"sleep"}, press("Command5")},
        {"wake", {"wake"}, press("Command11")},
        {"hex as typed", {"hex", "FD 00 01 21"}, typeHex("Command29", 1, u"FD 00 01 21"_qs)},
        {"a long hex frame", {"hex", longHex}, typeHex("Command29", 1, longHex)},
        {"hex with header",
         {"--encoding", "big5", "hex", "--with-header", "a6 58"},
         typeHex("Command30", 2, u"a6 58"_qs)},
        {"cache store",
         {"cache", "store", "3", "合成"},
         [](BenchWindow& bench) {
             // The button is shown first so that the click can reach it. Entry 3 of Combo6 is
             // cache place 3: this list counts from 0.
             bench.control("Command10")->show();
             bench.control<QComboBox>("Combo6")->setCurrentIndex(3);
             bench.control<QPlainTextEdit>("Text3")->setPlainText(u"合成"_qs);
             bench.click("Command10");
         }},
        {"cache play",
         {"--encoding", "utf16be", "cache", "play", "3"},
         [](BenchWindow& bench) {
             bench.control("Command13")->show();
             // Entry 2 stands for 3 repeats, because this list starts at 1. The text stored
             // beforehand gives the chip something to play; without it the tool's run would not
             // have to end with 0.
             bench.control<QComboBox>("Combo7")->setCurrentIndex(2);
             bench.window->chooseEntry(bench.control<QComboBox>("Combo5"), 4);
             bench.click("Command13");
         },
         {"cache", "store", "0", "ab"}},
        {"tag speaker",
         {"tag", "speaker", "Quaddo"},
         [](BenchWindow& bench) {
             // Choosing the entry sends the tag without a click, and so does moving a scroll bar
             // in the rows below. A bar's value is the level plus one: 11 for volume 10, 1 for
             // speed 0 and 8 for tone 7.
             bench.window->chooseEntry(bench.control<QComboBox>("Combo4"), 4);
         }},
        {"tag volume 10",
         {"tag", "volume", "10"},
         [](BenchWindow& bench) { bench.control<QScrollBar>("HScroll1")->setValue(11); }},
        {"tag speed 0",
         {"tag", "speed", "0"},
         [](BenchWindow& bench) { bench.control<QScrollBar>("HScroll2")->setValue(1); }},
        {"tag tone 7",
         {"tag", "tone", "7"},
         [](BenchWindow& bench) { bench.control<QScrollBar>("HScroll3")->setValue(8); }},
        {"tag reset", {"tag", "reset"}, press("Command34")},
    };

    for (const Case& c : cases) {
        BoardOnPty tool;
        if (!c.before.isEmpty()) {
            // The preparing command must succeed and its bytes are then dropped, or they would
            // stand in front of the frames under comparison.
            QCOMPARE(runCtl(tool.port() + c.before).exitCode, 0);
            tool.received.clear();
        }
        const Run run = runCtl(tool.port() + c.arguments, binary("ork7350ctl"), c.input);
        QVERIFY2(run.exitCode == 0, qPrintable(c.name + QStringLiteral(": ") + describe(run)));

        PtyPair windowLine;
        BenchWindow bench(windowLine.slavePath());
        // No message box so far means the window opened its port; otherwise the comparison below
        // would fail for a reason that has nothing to do with frames.
        QVERIFY2(bench.messages.shown.isEmpty(), c.name);
        c.window(bench);
        // Waits for as many bytes as the tool sent, and gives up after 5 s if the window sends
        // fewer. Bytes beyond that number are looked for separately below.
        const QByteArray fromWindow = windowLine.readAtLeast(tool.received.size(), 5s);
        QVERIFY2(fromWindow == tool.received,
                 qPrintable(QStringLiteral("%1: the tool sent %2 bytes, the window %3")
                                .arg(QLatin1String(c.name))
                                .arg(tool.received.size())
                                .arg(fromWindow.size())));
        // The read above may stop as soon as it has enough bytes, so a longer output from the
        // window could go unseen. 50 ms of silence rules out a tail.
        QVERIFY2(windowLine.readAtLeast(1, 50ms).isEmpty(), c.name);
        // One line per frame sent, as many as the window echoed.
        QCOMPARE(run.out.count(QStringLiteral(" ----> ")), bench.log().count(u"----> "));
    }
}

// Lets the real board program keep time: its log gives each event a time stamp, and the test walks
// through that log to see that every frame was spoken whole, in order, and only after the speech
// before it had ended. The expected pieces come from the same splitter, applied to the CR LF form
// of the text.
void CtlTest::aLongFileIsSpokenFrameByFrameEachOnceTheChipIsIdle()
{
    QTemporaryDir folder;
    const QString text = longText(700);
    const QString file = writeFile(folder, "chapter.txt", text);
    const QStringList pieces =
        ork::splitIntoFrameTexts(ork::toCrLf(text), ork::TextEncoding::Gbk, 4091);
    // With fewer frames there would be little waiting between them to test.
    QVERIFY(pieces.size() >= 3);

    QProcess board;
    board.start(
        binary("ork7350-vboard"),
        {QStringLiteral("--silent"), QStringLiteral("--chars-per-second"), QStringLiteral("5000")});
    QVERIFY(board.waitForStarted());
    QString log;
    // Each poll appends what has arrived to log, so a line split over two reads is still found.
    // The device path is taken out of this text below, which is why the wait must come first.
    QTRY_VERIFY((log += QString::fromUtf8(board.readAllStandardOutput())).contains(u"power-up"));
    const QString path =
        QRegularExpression(QStringLiteral("listening on (\\S+)")).match(log).captured(1);

    const Run run =
        runCtl({QStringLiteral("--port"), path, QStringLiteral("say"), QStringLiteral("-f"), file});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    // The tool may exit before the board's last log line has been read here, so the test waits
    // until there is one "speech ended" for each piece before it stops the board.
    QTRY_VERIFY((log += QString::fromUtf8(board.readAllStandardOutput())).count(u"speech ended") ==
                pieces.size());
    board.terminate();
    board.waitForFinished();

    // Each frame whole and in order, and none while the chip still spoke.
    static const QRegularExpression entry(
        QStringLiteral("^ *([0-9.]+)  (synthesis GBK \"(.*)\", no tags, speaks|speech "
                       "ended|bad frame|status query)"));
    QStringList spoken;
    double speechEnded = -1;
    bool speaking = false;
    for (const QString& line : log.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = entry.match(line);
        if (!match.hasMatch())
            continue;
        // A bad frame would mean bytes were lost or mixed on the line. A status query would mean
        // the tool missed an idle answer and had to ask, which must not happen with a board that
        // answers.
        QVERIFY2(!match.captured(2).startsWith(u"bad frame"), qPrintable(line));
        QVERIFY2(!match.captured(2).startsWith(u"status query"), qPrintable(line));
        const double at = match.captured(1).toDouble();
        if (match.captured(2).startsWith(u"speech ended")) {
            speaking = false;
            speechEnded = at;
            continue;
        }
        // Two starts without an end between them fail on speaking. A start stamped before the last
        // end fails on the time: an end at 2.50 followed by a start at 2.49 is refused.
        QVERIFY2(!speaking && at >= speechEnded, qPrintable(line));
        speaking = true;
        spoken << match.captured(3);
    }
    QCOMPARE(spoken.size(), pieces.size());
    // The board logs a text on one line, so the expected piece goes through the same conversion; a
    // raw piece with a line break in it would never match.
    for (qsizetype i = 0; i < pieces.size(); ++i)
        QCOMPARE(spoken[i], ork::sim::oneLineText(pieces[i]));
    QCOMPARE(run.out.count(u" ----> FD "), pieces.size());
    QCOMPARE(run.out.count(u"4F  芯片空闲"), pieces.size());
}

// Walks through one exchange by hand: the text frame, its receipt, 0.3 s of silence, a status
// query, the answer "speaking", silence again, a second query and the answer "idle". Only then may
// the tool end, and with 0, since a missing 4F is no failure as long as the chip still answers
// queries.
void CtlTest::aLostIdleAnswerIsAskedForWithAStatusQuery()
{
    // The test plays a chip whose 4F never comes: after the timeout the tool asks.
    PtyPair chip;
    QProcess ctl;
    ctl.start(binary("ork7350ctl"),
              {QStringLiteral("--port"), chip.slavePath(), QStringLiteral("--timeout"),
               QStringLiteral("0.3"), QStringLiteral("say"), QStringLiteral("合成")});
    QVERIFY(ctl.waitForStarted());
    // FD, the length 0006, command 01, encoding 01 and four GBK bytes. The length counts what
    // follows it, 1 + 1 + 4 = 6, so the whole frame has 9 bytes.
    QCOMPARE(chip.readAtLeast(9, 5s), QByteArray::fromHex("FD00060101BACFB3C9"));
    chip.write(QByteArray::fromHex("41"));
    QCOMPARE(chip.readAtLeast(4, 5s), QByteArray::fromHex("FD000121"));
    // Two answers in one write: 41 is the receipt for the query itself, 4E the state it asked for.
    // The tool must take them apart.
    chip.write(QByteArray::fromHex("414E"));
    // Still speaking: asked again after the next silence.
    QCOMPARE(chip.readAtLeast(4, 5s), QByteArray::fromHex("FD000121"));
    chip.write(QByteArray::fromHex("414F"));
    QVERIFY(ctl.waitForFinished(5000));
    QCOMPARE(ctl.exitCode(), 0);
    const QString out = QString::fromUtf8(ctl.readAllStandardOutput());
    // Two queries were sent but only the first was answered with 4E, so the line must appear once;
    // the second answer is the 4F that ends the output.
    QCOMPARE(out.count(u"<---- 4E  芯片正在播音"), 1);
    QVERIFY(out.trimmed().endsWith(u"<---- 4F  芯片空闲"));
}

// Asks twice, once while the chip is idle and once in the middle of a sentence, and reads the
// result from the last line printed, after the lines for the frame and its answers.
void CtlTest::queryPrintsWhetherTheChipSpeaks()
{
    BoardOnPty line;
    // At 4 characters a second the 13 characters spoken below last a little over 3 s, long enough
    // for a second run of the tool to start and ask.
    line.board.setCharactersPerSecond(4);
    Run run = runCtl(line.port() + QStringList{QStringLiteral("query")});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}"
                                               "(Z|[+-]\\d\\d:\\d\\d) state idle$"))
                 .match(run.outLines().last())
                 .hasMatch(),
             qPrintable(run.out));

    // With --no-wait the tool returns after the receipt instead of waiting for 4F, which leaves
    // the chip speaking for the query that follows.
    run = runCtl(line.port() + QStringList{QStringLiteral("--no-wait"), QStringLiteral("say"),
                                           u"欢迎观看语音合成系统的演示"_qs});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QVERIFY(line.board.chip().isSpeaking());
    run = runCtl(line.port() + QStringList{QStringLiteral("query")});
    QVERIFY(run.outLines().last().endsWith(u" state speaking"));
    QVERIFY(run.out.contains(u"<---- 4E  芯片正在播音"));
}

// Provokes each failure on its own line and checks the status together with the exact message: 3
// when the port can't be opened, 4 when the chip refuses a frame, 5 when no answer comes in time,
// 6 when the line goes away during a run. Scripts can depend on these numbers and texts, so a
// change here changes the tool's interface.
void CtlTest::exitStatusTellsWhatWentWrong()
{
    BoardOnPty board;
    // The frame is well formed, with length 1 and one command byte, but the chip knows no command
    // 77 and answers 45.
    Run run =
        runCtl(board.port() + QStringList{QStringLiteral("hex"), QStringLiteral("FD 00 01 77")});
    QCOMPARE(run.exitCode, 4);
    QVERIFY(run.out.contains(u"<---- 45  接收失败"));
    QCOMPARE(run.err, QStringLiteral("ork7350ctl: the chip on %1 refused frame 1 of 1 (45)\n")
                          .arg(board.pty.slavePath()));

    PtyPair silent;
    run = runCtl({QStringLiteral("--port"), silent.slavePath(), QStringLiteral("--timeout"),
                  QStringLiteral("0.2"), QStringLiteral("stop")});
    QCOMPARE(run.exitCode, 5);
    QCOMPARE(run.err, QStringLiteral("ork7350ctl: no answer to frame 1 of 1 from %1 within 0.2 s\n")
                          .arg(silent.slavePath()));
    // Exactly one frame is on the line: the tool doesn't send a command again when its answer
    // stays away.
    QCOMPARE(silent.readAvailable(), QByteArray::fromHex("FD000102"));

    run = runCtl(
        {QStringLiteral("--port"), QStringLiteral("/nonexistent/tty"), QStringLiteral("stop")});
    QCOMPARE(run.exitCode, 3);
    QCOMPARE(run.err, QStringLiteral("ork7350ctl: /nonexistent/tty is not there\n"));
    // A line break in the name is shown, not obeyed: the message stays one line.
    run = runCtl(
        {QStringLiteral("--port"), QStringLiteral("/nonexistent/a\nb"), QStringLiteral("stop")});
    QCOMPARE(run.exitCode, 3);
    QCOMPARE(run.err, QStringLiteral("ork7350ctl: /nonexistent/a\\x0Ab is not there\n"));

    // COM1 as the window maps it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    {
        // Started by hand because runCtl() has no way to pass an environment. ORK7350_COM4 names
        // the device that COM4 stands for in this process only.
        QProcess ctl;
        environment.insert(QStringLiteral("ORK7350_COM4"), board.pty.slavePath());
        ctl.setProcessEnvironment(environment);
        ctl.start(binary("ork7350ctl"),
                  {QStringLiteral("--port"), QStringLiteral("COM4"), QStringLiteral("wake")});
        // This wait keeps the event loop running, which the board in this process needs in order
        // to answer. A plain waitForFinished() would block it, and the tool would see a silent
        // chip.
        QTRY_VERIFY_WITH_TIMEOUT(ctl.state() == QProcess::NotRunning, 10000);
        QCOMPARE(ctl.exitCode(), 0);
    }

    // A port another program holds.
    QSerialPort holder(board.pty.slavePath());
    // QSerialPort takes the device for itself when it opens it, so the tool's own attempt has to
    // fail as long as holder lives.
    QVERIFY(holder.open(QIODevice::ReadWrite));
    run = runCtl(board.port() + QStringList{QStringLiteral("stop")});
    QCOMPARE(run.exitCode, 3);
    QCOMPARE(
        run.err,
        QStringLiteral("ork7350ctl: %1 is in use by another program\n").arg(board.pty.slavePath()));

    // The far end hangs up while the tool waits for an answer: one command,
    // or a run of them, which ends there whatever --keep-going says.
    for (const bool asRun : {false, true}) {
        PtyPair vanishing;
        // A master the tool inherited would keep the line up.
        ::fcntl(vanishing.masterDescriptor(), F_SETFD, FD_CLOEXEC);
        QProcess ctl;
        const QStringList command =
            asRun ? QStringList{QStringLiteral("--keep-going"), QStringLiteral("run"),
                                QStringLiteral("-")}
                  : QStringList{QStringLiteral("say"), QStringLiteral("合成")};
        ctl.start(binary("ork7350ctl"),
                  QStringList{QStringLiteral("--port"), vanishing.slavePath(),
                              QStringLiteral("--timeout"), QStringLiteral("60")} +
                      command);
        QVERIFY(ctl.waitForStarted());
        if (asRun) {
            ctl.write(QStringLiteral("say 合成\nstop\n").toUtf8());
            ctl.closeWriteChannel();
        }
        QCOMPARE(vanishing.readAtLeast(9, 5s), QByteArray::fromHex("FD00060101BACFB3C9"));
        vanishing.closeMaster();
        // The tool's own timeout is 60 s, twice this wait. A tool that didn't notice the hang-up
        // and merely ran into its timeout would fail here.
        QVERIFY(ctl.waitForFinished(30000));
        QCOMPARE(ctl.exitCode(), 6);
        const QString err = QString::fromUtf8(ctl.readAllStandardError());
        const QString start =
            asRun ? QStringLiteral("ork7350ctl: line 1: ") : QStringLiteral("ork7350ctl: ");
        // One line only, although a second command was waiting: with the line gone, the run
        // doesn't go on to it. The message names the line and the device, and no raw "ioctl" text
        // from the system gets through.
        QVERIFY2(err.startsWith(start + vanishing.slavePath()) &&
                     err.count(QLatin1Char('\n')) == 1 && !err.contains(u"ioctl"),
                 qPrintable(err));
    }

    // No USB bridge on this machine.
    run = runCtl({QStringLiteral("--usb"), QStringLiteral("stop")});
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.err.startsWith(u"ork7350ctl: can't open the USB bridge (0fff:0002)"),
             qPrintable(run.err));
}

// Each input here must be refused before a byte goes out: status 2, the exact message, nothing on
// standard output and nothing on the line. The cases cover bad hex, unreadable and empty files, a
// missing or damaged code table, unknown names, numbers out of range and a text too long for
// --no-wait.
void CtlTest::badInputSendsNothingAndSaysSoInOneLine()
{
    // A copy of the tool with no code table beside it.
    QTemporaryDir folder;
    const QString lonely = folder.filePath(QStringLiteral("ork7350ctl"));
    // The tool looks for the code table in its own folder, so a copy elsewhere finds none.
    // QFile::copy() keeps the permissions, so the copy can be run.
    QVERIFY(QFile::copy(binary("ork7350ctl"), lonely));
    const QString empty = writeFile(folder, "empty.txt", QString());
    const QString longFile = writeFile(folder, "long.txt", longText(400));

    // Positions in messages count from 1: in "FD 00 0G" the spaces are characters 3 and 6, so the
    // G is character 8.
    const std::pair<QStringList, QString> cases[] = {
        {{"hex", "FD 00 0G"},
         "ork7350ctl: not a hex frame (格式不匹配，不是16进制数值): \"G\" at "
         "character 8 where a hex digit must be\n"},
        {{"say", "-f", "/nonexistent/text.txt"},
         "ork7350ctl: can't read /nonexistent/text.txt: No such file or directory\n"},
        {{"say", "-f", empty}, "ork7350ctl: nothing to say: the text is empty\n"},
        {{"--encoding", "big5", "say", "合成"},
         "ork7350ctl: " + folder.filePath(QStringLiteral("GBKToBig5AndUnicode.dat")) +
             " is missing: Big5 and UTF-16 can't be encoded without it (gbk and gb2312 can)\n"},
        {{"--encoding", "ebcdic", "say", "合成"},
         "ork7350ctl: unknown encoding \"ebcdic\": gb2312, gbk, big5, utf16le or utf16be\n"},
        {{"cache", "play", "16"}, "ork7350ctl: cache play: repeats 1 to 15, not \"16\"\n"},
        {{"--no-wait", "say", "-f", longFile},
         "ork7350ctl: --no-wait sends a text of one frame, and this one needs more: leave out "
         "--no-wait, or send it in parts\n"},
    };
    for (const auto& [arguments, message] : cases) {
        PtyPair line;
        const Run run =
            runCtl(QStringList{QStringLiteral("--port"), line.slavePath()} + arguments, lonely);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, message);
        QCOMPARE(run.out, QString());
        // A tenth of a second of silence, since a byte sent just before the exit could still be on
        // its way.
        QCOMPARE(line.readAtLeast(1, 100ms), QByteArray());
    }
    // A code table of the wrong size is refused as damaged, before anything is sent.
    QTemporaryDir damagedFolder;
    const QString damaged = damagedFolder.filePath(QStringLiteral("ork7350ctl"));
    QVERIFY(QFile::copy(binary("ork7350ctl"), damaged));
    // Five bytes in place of the 96264 a table must have. The file opens without trouble, so only
    // the check of its size can refuse it.
    writeFile(damagedFolder, "GBKToBig5AndUnicode.dat", QStringLiteral("short"));
    {
        PtyPair line;
        const Run run =
            runCtl({QStringLiteral("--port"), line.slavePath(), QStringLiteral("--encoding"),
                    QStringLiteral("utf16le"), QStringLiteral("say"), u"合成"_qs},
                   damaged);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, QStringLiteral("ork7350ctl: ") +
                              damagedFolder.filePath(QStringLiteral("GBKToBig5AndUnicode.dat")) +
                              QStringLiteral(" is damaged: not 96264 bytes: Big5 and UTF-16 "
                                             "can't be encoded without it (gbk and gb2312 can)\n"));
        QCOMPARE(line.readAtLeast(1, 100ms), QByteArray());
    }
    // GBK needs no code table.
    BoardOnPty board;
    QCOMPARE(runCtl(board.port() + QStringList{QStringLiteral("say"), u"合成"_qs}, lonely).exitCode,
             0);
}

// Collects the JSON lines of three runs, one with commands on a board, one with a version answer
// and one refused at once, and lets a separate validator hold each line against the schema that is
// installed with the tool. The second half then checks single values, which a schema can't tie to
// what happened.
void CtlTest::everyJsonEventFollowsTheInstalledSchema()
{
    QStringList lines;
    // A run with every kind of event but the version answer: COM3 is the
    // board, so ports has a line whatever the machine has.
    BoardOnPty board;
    // Set in this process because the tool inherits its environment. It is removed right after the
    // run and before the first check, since a failing check leaves the function.
    qputenv("ORK7350_COM3", board.pty.slavePath().toLocal8Bit());
    const Run run =
        runCtl(board.port() + QStringList{QStringLiteral("--json"), QStringLiteral("--keep-going"),
                                          QStringLiteral("run"), QStringLiteral("-")},
               binary("ork7350ctl"), u"say 合成\nquery\nports\ntag volume 11\nstop\n"_qs.toUtf8());
    qunsetenv("ORK7350_COM3");
    // Status 2 comes from the one bad command, volume 11. With --keep-going the stop after it
    // still runs.
    QVERIFY2(run.exitCode == 2, qPrintable(describe(run)));
    lines += run.outLines();

    // A chip that says its version between noise and the receipt.
    PtyPair chip;
    QProcess ctl;
    ctl.start(binary("ork7350ctl"), {QStringLiteral("--port"), chip.slavePath(),
                                     QStringLiteral("--json"), QStringLiteral("stop")});
    QVERIFY(ctl.waitForStarted());
    QCOMPARE(chip.readAtLeast(4, 5s), QByteArray::fromHex("FD000102"));
    chip.write(QByteArray::fromHex("7E") + "SV1.2");
    // The version text carries no end mark, and 41 is also the letter A. The pause keeps the
    // receipt out of the read that brings the version.
    QTest::qWait(200);
    chip.write(QByteArray::fromHex("41"));
    QVERIFY(ctl.waitForFinished(5000));
    QCOMPARE(ctl.exitCode(), 0);
    const QStringList versionRun =
        QString::fromUtf8(ctl.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    lines += versionRun;
    // A command line refused before anything runs still ends with its outcome.
    lines += runCtl({QStringLiteral("--json"), QStringLiteral("tag"), QStringLiteral("volume"),
                     QStringLiteral("-1")})
                 .outLines();

    QMap<QString, QList<QJsonObject>> byKind;
    for (const QString& line : lines) {
        const QJsonObject event = QJsonDocument::fromJson(line.toUtf8()).object();
        // Text that isn't a JSON object parses to an empty one, so this also catches a plain line
        // among the events.
        QVERIFY2(!event.isEmpty(), qPrintable(line));
        byKind[event[u"event"].toString()] << event;
    }
    // QMap returns its keys sorted, so the expected list must be in alphabetical order. An unknown
    // kind of event fails here, and so does a kind that never came.
    QCOMPARE(byKind.keys(), (QStringList{u"answer"_qs, u"done"_qs, u"exit"_qs, u"port"_qs,
                                         u"sent"_qs, u"state"_qs}));
    QTemporaryDir folder;
    const QString events = writeFile(folder, "events.jsonl", lines.join(u'\n'));
    QProcess check;
    // The schema is itself checked first, then every line against it. The script has no handler
    // for errors: the first line that doesn't fit raises one, which makes Python end with a
    // nonzero status and the reason on standard error.
    check.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import json, sys, jsonschema\n"
                                "schema = json.load(open(sys.argv[1]))\n"
                                "jsonschema.Draft202012Validator.check_schema(schema)\n"
                                "for line in open(sys.argv[2]):\n"
                                "    jsonschema.validate(json.loads(line), schema, "
                                "cls=jsonschema.Draft202012Validator)\n"),
                 QStringLiteral(ORK_SOURCE_DIR "/packaging/ork7350ctl-events.schema.json"),
                 events});
    QVERIFY(check.waitForFinished(60000));
    QVERIFY2(check.exitCode() == 0, check.readAllStandardError().constData());

    // The events say what happened, in the keys the schema names.
    const QJsonObject sent = byKind[u"sent"_qs].first();
    QCOMPARE(sent[u"bytes"].toString(), QStringLiteral("FD 00 06 01 01 BA CF B3 C9"));
    QCOMPARE(sent[u"size"].toInt(), 9);
    const QJsonObject receipt = byKind[u"answer"_qs].first();
    QCOMPARE(receipt[u"bytes"].toString(), QStringLiteral("41"));
    QCOMPARE(receipt[u"text"].toString(), QStringLiteral("41  接收成功"));
    QCOMPARE(receipt[u"meaning"].toString(), QStringLiteral("received"));
    QCOMPARE(byKind[u"state"_qs].first()[u"state"].toString(), QStringLiteral("idle"));
    // Searched for by number because the machine's own serial devices may be listed as well,
    // before or after this one.
    const auto com3 =
        std::find_if(byKind[u"port"_qs].begin(), byKind[u"port"_qs].end(),
                     [](const QJsonObject& port) { return port[u"com"] == u"COM3"_qs; });
    QVERIFY(com3 != byKind[u"port"_qs].end());
    QCOMPARE((*com3)[u"device"].toString(), board.pty.slavePath());
    const QList<QJsonObject>& done = byKind[u"done"_qs];
    QCOMPARE(done.size(), 5);
    QCOMPARE(done[3][u"line"].toInt(), 4);
    QCOMPARE(done[3][u"command"].toString(), QStringLiteral("tag volume 11"));
    QCOMPARE(done[3][u"status"].toInt(), 2);
    QVERIFY(done[4][u"reason"].isNull());
    // Holds all events of the version run, not only its answers. Index 0 is the sent frame, so the
    // chip's bytes start at 1: the noise, the version, then the receipt.
    QList<QJsonObject> answers;
    for (const QString& line : versionRun)
        answers << QJsonDocument::fromJson(line.toUtf8()).object();
    QCOMPARE(answers[1][u"bytes"].toString(), QStringLiteral("7E"));
    QCOMPARE(answers[1][u"meaning"].toString(), QStringLiteral("other"));
    QVERIFY(answers[1][u"text"].isNull());
    QCOMPARE(answers[2][u"bytes"].toString(), QStringLiteral("53 56 31 2E 32"));
    QCOMPARE(answers[2][u"meaning"].toString(), QStringLiteral("version"));
    QCOMPARE(answers[2][u"text"].toString(), QStringLiteral("58  软件版本号：V1.2"));
    QCOMPARE(answers[3][u"meaning"].toString(), QStringLiteral("received"));
    // The refused command line was added last, so its outcome is the last exit event.
    const QJsonObject refused = byKind[u"exit"_qs].last();
    QCOMPARE(refused[u"status"].toInt(), 2);
    QVERIFY2(refused[u"reason"].toString().contains(u"tag volume takes 0 to 10, not \"-1\""),
             qPrintable(refused[u"reason"].toString()));
}

// Runs the tool's planning and session code inside this process, joined to a simulated bridge
// instead of a device. The frames planned must be the frames the bridge puts together again, each
// with its own sent line and its own idle answer.
void CtlTest::overTheUsbBridgeAChapterGoesInFramesOfItsBudget()
{
    // No hidraw here: the bridge is the simulated one, with the chip model behind it.
    ork::sim::ChipModel chip;
    chip.setCharactersPerSecond(100000);
    SimulatedBridge bridge;
    bridge.connectChip(chip);
    QElapsedTimer clock;
    clock.start();
    // The chip model has no clock of its own: it only moves on when told the time. Without this
    // timer no sentence would end, and the session would never get its 4F.
    QTimer chipTime;
    connect(&chipTime, &QTimer::timeout, this,
            [&] { bridge.advanceChipClock(ork::sim::SimTime(clock.elapsed())); });
    chipTime.start(1);

    ork::UsbFrameLink link(&bridge);
    QCOMPARE(link.open(), std::nullopt);
    const QString text = longText(60);
    ork::ctl::CtlRequest request;
    request.textFile = QStringLiteral("-");
    // The limit comes from the opened link, so the text is split for the USB side's smaller frames
    // and not for the serial line's.
    const ork::ctl::FramePlan plan =
        ork::ctl::planFrames(request, text, link.maxTextBytes(),
                             ork::findCodeTable(QCoreApplication::applicationDirPath()));
    QVERIFY(plan.frames.size() > 3);

    QString printed;
    ork::ctl::PlannedFrames frames(plan.frames);
    ork::ctl::CtlSession session(link, frames, 2s, ork::ctl::OutputFormat(false),
                                 [&](const QString& lines) { printed += lines; });
    QSignalSpy finished(&session, &ork::ctl::CtlSession::finished);
    session.start();
    // The wait runs the event loop, which drives the session, the bridge and the chip's timer
    // together. The signal's first argument is the exit status.
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.first().first().toInt(), 0);

    QList<QByteArray> sent;
    for (const ork::ctl::PlannedFrame& planned : plan.frames) {
        // 5 bytes come before the text, the header, two of length, the command and the encoding,
        // and at most 512 bytes of text follow.
        QVERIFY(planned.frame.size() <= 5 + 512);
        sent << planned.frame;
    }
    QCOMPARE(bridge.frames(), sent);
    QCOMPARE(printed.count(u" ----> "), plan.frames.size());
    QCOMPARE(printed.count(u"<-0x4F  芯片空闲"), plan.frames.size());
}

namespace {

// Gives the lock file's name for a pseudo-terminal, with the slash after pts turned into an
// underscore: /dev/pts/7 becomes /var/lock/LCK..pts_7.
QString lockFileOf(const QString& device)
{
    return QStringLiteral("/var/lock/LCK..pts_") + QFileInfo(device).fileName();
}

} // namespace

// Interrupts the tool during the first of several frames, once with each signal. It has to send
// the stop command, release the port, say what it did and exit by itself, so that no chip goes on
// talking after the program is gone.
void CtlTest::aSignalStopsTheChipClosesThePortAndSaysWhy()
{
    // Lock files can only be made where this folder can be written to. Elsewhere the check that
    // one exists is skipped, while the check that none is left behind still holds.
    const bool locks = QFileInfo(QStringLiteral("/var/lock/")).isWritable();
    const std::pair<int, const char*> signalCases[] = {
        {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    for (const auto& [signalNumber, name] : signalCases) {
        BoardOnPty line;
        // At 4 characters a second a full frame takes minutes to speak, so the signal is certain
        // to arrive in the middle of it.
        line.board.setCharactersPerSecond(4);
        QProcess ctl;
        ctl.start(binary("ork7350ctl"),
                  line.port() + QStringList{QStringLiteral("say"), longText(400)});
        QVERIFY(ctl.waitForStarted());
        // Speaking frame 1 of several.
        QTRY_VERIFY_WITH_TIMEOUT(line.board.chip().isSpeaking(), 10000);
        if (locks)
            QVERIFY(QFileInfo::exists(lockFileOf(line.pty.slavePath())));
        ::kill(pid_t(ctl.processId()), signalNumber);
        QTRY_VERIFY_WITH_TIMEOUT(ctl.state() == QProcess::NotRunning, 10000);
        // The tool handles the signal and exits normally with 128 plus its number, as a shell
        // reports it: 130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP. Left to the default action
        // it would show up as a crash exit.
        QCOMPARE(ctl.exitStatus(), QProcess::NormalExit);
        QCOMPARE(ctl.exitCode(), 128 + signalNumber);
        const QString err = QString::fromUtf8(ctl.readAllStandardError());
        QCOMPARE(err, QStringLiteral("ork7350ctl: stopped by %1: sent 停止 to %2; %2 closed\n")
                          .arg(QLatin1String(name), line.pty.slavePath()));
        // The frame went whole, then the stop; the chip hears it and falls silent.
        QTRY_VERIFY_WITH_TIMEOUT(line.received.endsWith(QByteArray::fromHex("FD000102")), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!line.board.chip().isSpeaking(), 5000);
        QVERIFY(QString::fromUtf8(ctl.readAllStandardOutput())
                    .trimmed()
                    .endsWith(u"----> FD 00 01 02"));
        QVERIFY(!QFileInfo::exists(lockFileOf(line.pty.slavePath())));
    }
}

// Gives the tool input that never ends under a limit on its address space. Reading everything
// before speaking would hit that limit, so only a tool that sends while it reads gets as far as
// its 3 s deadline.
void CtlTest::endlessInputIsSentAsItIsReadInBoundedMemory()
{
    // An address space a whole text in memory would soon pass: 1 GB/s of /dev/zero.
    // AddressSanitizer's shadow memory needs terabytes of it: there, no limit.
#ifdef ORK_UNDER_ADDRESS_SANITIZER
    const QString limit = QStringLiteral("--core=0");
#else
    // 600 MiB, given to prlimit in bytes: 629145600. It bounds the tool alone, not this test or
    // the yes command.
    const QString limit = QStringLiteral("--as=%1").arg(600 * 1024 * 1024);
#endif
    const QString ctl = binary("ork7350ctl");
    struct Case {
        const char* name;
        QString program;
        QStringList arguments;
    };
    BoardOnPty line;
    const QStringList common =
        line.port() + QStringList{QStringLiteral("--deadline"), QStringLiteral("3")};
    // In the second row the shell passes the rest of its arguments on through "$@". The "sh" after
    // the script fills $0; without it the tool's path would be taken for that and be lost from the
    // command.
    const Case cases[] = {
        {"a device", QStringLiteral("prlimit"),
         QStringList{limit, ctl} + common + QStringList{u"say"_qs, u"-f"_qs, u"/dev/zero"_qs}},
        {"standard input", QStringLiteral("sh"),
         QStringList{u"-c"_qs, QStringLiteral("yes 合成。 | prlimit %1 \"$@\"").arg(limit),
                     u"sh"_qs, ctl} +
             common + QStringList{u"say"_qs, u"-"_qs}},
    };
    for (const Case& c : cases) {
        line.received.clear();
        const QStringList& arguments = c.arguments;
        const Run run = runCtl(arguments, c.program);
        // The deadline, not a failed allocation, ends it, after many frames were spoken.
        QVERIFY2(run.exitCode == 5,
                 qPrintable(QLatin1String(c.name) + QStringLiteral(": ") + describe(run)));
        QVERIFY2(run.err.contains(u"--deadline 3 s passed"), qPrintable(run.err));
        QVERIFY2(run.out.count(u" ----> FD ") > 3, c.name);
        // A length field that begins with 0F means at least 3840 bytes, so the first frame was
        // filled rather than sent with the few bytes of an early read.
        QVERIFY2(line.received.startsWith(QByteArray::fromHex("FD0F")), c.name);
    }
}

// Answers a stop command with bytes that mean something else and expects each to be passed over as
// a receipt: the tool runs into its 0.3 s timeout, ends with 5 and names what came instead. In the
// last row the receipt follows 300 bytes of junk and must still be found.
void CtlTest::onTheSerialLineOnly41MeansReceived()
{
    struct Case {
        const char* name;
        QByteArray answer;
        int status;
        const char* said; // on standard error, or in the output
    };
    const QByteArray junk = QByteArray(300, '\x7E');
    const Case cases[] = {
        {"a bridge's receipt is noise here", QByteArray::fromHex("AA"), 5,
         "within 0.3 s (came instead: AA)"},
        {"speaking is no receipt", QByteArray::fromHex("4E"), 5, "within 0.3 s (came instead: 4E)"},
        {"power-up is no receipt", QByteArray::fromHex("4A"), 5, "(came instead: 4A)"},
        {"junk, then the receipt", junk + QByteArray::fromHex("41"), 0, "<---- 7E 7E 7E"},
    };
    for (const Case& c : cases) {
        PtyPair chip;
        QProcess ctl;
        ctl.start(binary("ork7350ctl"),
                  {QStringLiteral("--port"), chip.slavePath(), QStringLiteral("--timeout"),
                   QStringLiteral("0.3"), QStringLiteral("stop")});
        QVERIFY(ctl.waitForStarted());
        QCOMPARE(chip.readAtLeast(4, 5s), QByteArray::fromHex("FD000102"));
        chip.write(c.answer);
        QVERIFY(ctl.waitForFinished(5000));
        QVERIFY2(ctl.exitCode() == c.status, c.name);
        const QString out = QString::fromUtf8(ctl.readAllStandardOutput());
        const QString err = QString::fromUtf8(ctl.readAllStandardError());
        QVERIFY2((out + err).contains(QLatin1String(c.said)), qPrintable(out + err));
        // Bytes no answer names: one line for a read, not one for each byte.
        QVERIFY2(out.count(u"<---- ") <= 4, qPrintable(out));
    }
}

// Checks how bytes become text on the way in, from files in a named encoding and from arguments in
// the terminal's own, and how messages are encoded on the way out. Most of it uses --dry-run,
// which prints the frames without needing a port.
void CtlTest::textIsDecodedAsTheLocaleOrInputEncodingSays()
{
    QTemporaryDir folder;
    // Writes the bytes as given, unlike writeFile(), which would encode them as UTF-8 and spoil
    // the cases.
    const auto fileOf = [&](const char* name, const QByteArray& bytes) {
        const QString path = folder.filePath(QLatin1String(name));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    };
    const QString frame = QStringLiteral("----> FD 00 06 01 01 BA CF B3 C9");
    // The first six rows spell the same two characters in six encodings, so all must end in the
    // same GBK frame. The others stop being text at a known place: in 61 62 A4 read as Big5, A4
    // opens a character whose second byte is missing, and the offset is where that character
    // starts, 2.
    const std::tuple<const char*, QByteArray, QString> cases[] = {
        {"utf-8", u"合成"_qs.toUtf8(), frame},
        {"gbk", QByteArray::fromHex("BACFB3C9"), frame},
        {"gb18030", QByteArray::fromHex("BACFB3C9"), frame},
        {"big5", QByteArray::fromHex("A658A6A8"), frame},
        {"utf-16le", QByteArray::fromHex("08541062"), frame},
        {"utf-16be", QByteArray::fromHex("54086210"), frame},
        // Refused where the bytes stop being text, nothing sent.
        {"utf-8", QByteArray::fromHex("BACFB3C9"), QStringLiteral("a bad byte at offset 0")},
        {"utf-8", QByteArray("ab\xff"), QStringLiteral("a bad byte at offset 2")},
        {"big5", QByteArray("ab\xa4"), QStringLiteral("a bad byte at offset 2")},
        // Far beyond the first frames: a file is checked whole before any is sent.
        {"utf-8", longText(400).toUtf8() + "\xff",
         QStringLiteral("a bad byte at offset %1").arg(longText(400).toUtf8().size())},
    };
    for (const auto& [encoding, bytes, expected] : cases) {
        const QString path = fileOf("text.txt", bytes);
        const Run run =
            runCtl({QStringLiteral("--dry-run"), QStringLiteral("--input-encoding"),
                    QLatin1String(encoding), QStringLiteral("say"), QStringLiteral("-f"), path});
        QVERIFY2((run.out + run.err).contains(expected),
                 qPrintable(QLatin1String(encoding) + describe(run)));
        // A row that expects the frame must succeed; any other text in that column is an error
        // message and goes with status 2.
        QCOMPARE(run.exitCode, expected == frame ? 0 : 2);
        if (expected != frame)
            QVERIFY2(!run.out.contains(u"---->"), qPrintable(run.out));
    }

    // Arguments typed in a GB18030 terminal, and the answer printed in it.
    const QString locales = folder.filePath(QStringLiteral("locales"));
    QDir().mkpath(locales);
    // Builds the locale in the temporary folder, and LOCPATH points the C library there, so the
    // machine needn't have a GB18030 locale installed.
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
                    {QStringLiteral("-f"), QStringLiteral("GB18030"), QStringLiteral("-i"),
                     QStringLiteral("zh_CN"), locales + QStringLiteral("/zh_CN.GB18030")});
    QVERIFY(localedef.waitForFinished(60000));
    QVERIFY2(QFileInfo::exists(locales + QStringLiteral("/zh_CN.GB18030")),
             localedef.readAllStandardError().constData());
    QProcess ctl;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LOCPATH"), locales);
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("zh_CN.GB18030"));
    ctl.setProcessEnvironment(environment);
    // The shell passes the bytes as they are; QProcess would send UTF-8.
    ctl.start(QStringLiteral("sh"),
              {QStringLiteral("-c"),
               QStringLiteral("\"$0\" --dry-run say \"$(printf '\\272\\317\\263\\311')\" && "
                              "\"$0\" hex 'FD 0G'"),
               binary("ork7350ctl")});
    // The octal bytes 272 317 263 311 are BA CF B3 C9, the two characters in GB18030. The second
    // command, with its bad hex digit, runs only if the first succeeded, and gives the error
    // message whose encoding is checked.
    QVERIFY(ctl.waitForFinished(10000));
    QVERIFY(QString::fromLatin1(ctl.readAllStandardOutput()).contains(frame));
    const QByteArray err = ctl.readAllStandardError();
    // 格式 in GB18030, not in UTF-8.
    QVERIFY2(err.contains("\xb8\xf1\xca\xbd") && !err.contains(u"格式"_qs.toUtf8()),
             err.toHex().constData());
}

// Uses a configuration of its own in which COM19 belongs to an adapter that isn't there and COM20
// to nothing. The two need different messages, because in the first case plugging the adapter in
// helps and in the second it doesn't.
void CtlTest::aComNumberNoDeviceHoldsOpensNothingAndSaysWhy()
{
    QTemporaryDir config;
    QDir(config.path()).mkpath(QStringLiteral("ork7350"));
    {
        QFile settings(config.filePath(QStringLiteral("ork7350/ork7350-bench.ini")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[ports]\nCOM19=usb:0403:6001:GONE1234:00\n");
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    // A variable of this name set on the developer's machine would give the number a device and
    // hide the error under test.
    environment.remove(QStringLiteral("ORK7350_COM19"));
    environment.remove(QStringLiteral("ORK7350_COM20"));
    const struct {
        const char* port;
        QString error;
    } cases[] = {
        {"COM19",
         QStringLiteral("ork7350ctl: COM19 is kept for usb:0403:6001:GONE1234:00, which is "
                        "not plugged in (ork7350ctl ports lists the numbers)\n")},
        {"COM20", QStringLiteral("ork7350ctl: no serial device holds COM20, nor is ORK7350_COM20 "
                                 "set (ork7350ctl ports lists the numbers)\n")},
    };
    for (const auto& [port, error] : cases) {
        QProcess ctl;
        ctl.setProcessEnvironment(environment);
        ctl.start(binary("ork7350ctl"),
                  {QStringLiteral("--port"), QLatin1String(port), QStringLiteral("stop")});
        QVERIFY(ctl.waitForFinished(10000));
        QCOMPARE(ctl.exitCode(), 3);
        QCOMPARE(QString::fromUtf8(ctl.readAllStandardError()), error);
    }
}

// Prepares two numbers, COM2 kept for an absent adapter and COM4 set through the environment, and
// looks for both in the plain and in the JSON listing.
void CtlTest::portsListsNumbersDevicesAndThoseKeptForAbsentOnes()
{
    QTemporaryDir config;
    QDir(config.path()).mkpath(QStringLiteral("ork7350"));
    {
        QFile settings(config.filePath(QStringLiteral("ork7350/ork7350-bench.ini")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[ports]\nCOM2=usb:0403:6001:GONE1234:00\n");
    }
    PtyPair line;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.insert(QStringLiteral("ORK7350_COM4"), line.slavePath());
    const auto ports = [&](const QStringList& options) {
        QProcess ctl;
        ctl.setProcessEnvironment(environment);
        ctl.start(binary("ork7350ctl"), options + QStringList{QStringLiteral("ports")});
        ctl.waitForFinished(10000);
        return std::pair(ctl.exitCode(), QString::fromUtf8(ctl.readAllStandardOutput()));
    };
    const auto [status, text] = ports({});
    QCOMPARE(status, 0);
    // With the multiline option ^ and $ match at each line, so this one line is searched for and
    // whatever devices the machine really has may stand around it.
    QVERIFY2(QRegularExpression(QStringLiteral("^COM2 +- +kept for usb:0403:6001:GONE1234:00, not "
                                               "plugged in$"),
                                QRegularExpression::MultilineOption)
                 .match(text)
                 .hasMatch(),
             qPrintable(text));
    QVERIFY2(QRegularExpression(QStringLiteral("^COM4 +%1 +set by \\$ORK7350_COM4$")
                                    .arg(QRegularExpression::escape(line.slavePath())),
                                QRegularExpression::MultilineOption)
                 .match(text)
                 .hasMatch(),
             qPrintable(text));

    const auto [jsonStatus, json] = ports({QStringLiteral("--json")});
    QCOMPARE(jsonStatus, 0);
    QMap<QString, QJsonObject> byNumber;
    QJsonObject last;
    // After the loop last holds the final event, which must be the exit. Only port events go into
    // the map.
    for (const QString& jsonLine : json.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        last = QJsonDocument::fromJson(jsonLine.toUtf8()).object();
        if (last[u"event"] == u"port"_qs)
            byNumber.insert(last[u"com"].toString(), last);
    }
    QCOMPARE(byNumber[u"COM2"_qs][u"present"].toBool(), false);
    QCOMPARE(byNumber[u"COM2"_qs][u"identity"].toString(), u"usb:0403:6001:GONE1234:00"_qs);
    QCOMPARE(byNumber[u"COM4"_qs][u"device"].toString(), line.slavePath());
    QCOMPARE(last[u"event"].toString(), u"exit"_qs);
    QCOMPARE(last[u"status"].toInt(), 0);
}

// Tests both ends of waiting. At 8 characters a second the six characters last 0.75 s, so the
// tool, asking after each 0.2 s of silence, sees the chip fall idle. At 1 a second they last 6 s
// and the 1 s deadline comes first.
void CtlTest::waitReturnsOnceTheChipIsIdleOrTheDeadlinePasses()
{
    BoardOnPty line;
    line.board.setCharactersPerSecond(8);
    QCOMPARE(runCtl(line.port() + QStringList{QStringLiteral("--no-wait"), QStringLiteral("say"),
                                              u"欢迎观看演示"_qs})
                 .exitCode,
             0);
    QVERIFY(line.board.chip().isSpeaking());
    Run run = runCtl(line.port() + QStringList{QStringLiteral("--timeout"), QStringLiteral("0.2"),
                                               QStringLiteral("wait")});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QVERIFY(!line.board.chip().isSpeaking());
    QVERIFY(run.out.trimmed().endsWith(u"<---- 4F  芯片空闲"));

    line.board.setCharactersPerSecond(1);
    QCOMPARE(runCtl(line.port() + QStringList{QStringLiteral("--no-wait"), QStringLiteral("say"),
                                              u"欢迎观看演示"_qs})
                 .exitCode,
             0);
    run = runCtl(line.port() + QStringList{QStringLiteral("--timeout"), QStringLiteral("0.2"),
                                           QStringLiteral("--deadline"), QStringLiteral("1"),
                                           QStringLiteral("wait")});
    QCOMPARE(run.exitCode, 5);
    // What wait waited for, not a frame it never sent.
    QVERIFY2(run.err.startsWith(QStringLiteral("ork7350ctl: --deadline 1 s passed on %1: waited "
                                               "for the chip to be idle, and it still answered "
                                               "4E (speaking)")
                                    .arg(line.pty.slavePath())),
             qPrintable(run.err));
    // Giving up on the wait must not stop the chip: only the tool ends, the sentence goes on.
    QVERIFY(line.board.chip().isSpeaking());
}

// A log gets exactly what was printed, added at the end of the file, and others can't read or
// write it. The second part offers paths that could lead the tool to write somewhere the user
// didn't mean, and expects status 2 with nothing sent.
void CtlTest::logAppendsThePrintedLinesToARegularFileOnly()
{
    QTemporaryDir folder;
    const QString log = folder.filePath(QStringLiteral("run.log"));
    BoardOnPty line;
    const QStringList say =
        QStringList{QStringLiteral("--log"), log, QStringLiteral("say"), u"合成"_qs};
    const Run first = runCtl(line.port() + say);
    const Run second = runCtl(line.port() + say);
    QVERIFY2(first.exitCode == 0 && second.exitCode == 0, qPrintable(describe(second)));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), first.out + second.out);
    QCOMPARE(file.permissions() & (QFile::ReadOther | QFile::WriteOther), QFile::Permissions());

    // A link is never followed, a FIFO never waited on; nothing is sent then.
    const QString target = writeFile(folder, "target", QStringLiteral("keep"));
    const QString link = folder.filePath(QStringLiteral("link.log"));
    QVERIFY(QFile::link(target, link));
    const QString fifo = folder.filePath(QStringLiteral("fifo.log"));
    // Opening a FIFO for writing normally blocks until somebody reads it, so a tool that didn't
    // look first would hang here.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Nor a link to a folder on the way, nor another user's file (even for root).
    const QString outside = folder.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(QFile::link(outside, folder.filePath(QStringLiteral("dirlink"))));
    // Nor a file with another name, which may be any file of the user's.
    const QString hardLink = folder.filePath(QStringLiteral("hard.log"));
    QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(hardLink).constData()),
             0);
    QStringList refusedPaths{link, fifo, folder.path(),
                             folder.filePath(QStringLiteral("dirlink/x.log")), hardLink};
    // Only root can give a file to another user, so this path is tried only then. For anyone else
    // the list is one shorter.
    if (const passwd* nobody = ::getpwnam("nobody"); nobody && ::geteuid() == 0) {
        const QString theirs = writeFile(folder, "theirs.log", QString());
        QCOMPARE(::chown(QFile::encodeName(theirs).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        refusedPaths << theirs;
    }
    for (const QString& refused : refusedPaths) {
        line.received.clear();
        const Run run = runCtl(
            line.port() + QStringList{QStringLiteral("--log"), refused, QStringLiteral("stop")});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.startsWith(QStringLiteral("ork7350ctl: can't write --log ") + refused),
                 qPrintable(run.err));
        // The log is opened before the port is used: a command whose log can't be kept is not
        // carried out at all.
        QVERIFY(line.received.isEmpty());
    }
    QFile kept(target);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The target was offered under two other names, the symbolic and the hard link. Its contents
    // show that neither way led to a write.
    QCOMPARE(kept.readAll(), QByteArray("keep"));
    QVERIFY(QDir(outside).isEmpty());
    // A file that doesn't exist also has size 0 for QFileInfo, so this holds when the test didn't
    // run as root.
    QCOMPARE(QFileInfo(folder.filePath(QStringLiteral("theirs.log"))).size(), 0);
}

// Simulates a full disk with a limit on file size and runs the tool with plain and with JSON
// output. The speech itself must go through; only the status and one message tell that the log is
// incomplete.
void CtlTest::aLogTheDiskCantTakeIsToldAndTheRunDoesNotEndWith0()
{
    // Room for the port's lock file, not for the first line (a frame of 405
    // bytes): the disk takes part of it, which is cut off again; the run
    // says so once and ends with 6.
    {
        // Static, so the function that runs in the child can use it without capturing anything.
        static constexpr rlim_t room = 200;
        for (const bool json : {false, true}) {
            QTemporaryDir folder;
            const QString log = folder.filePath(QStringLiteral("run.log"));
            BoardOnPty line;
            QProcess ctl;
            // Runs in the child between fork and exec, so the limit holds for the tool and not for
            // this test, which has files of its own to write.
            ctl.setChildProcessModifier([] {
                const rlimit small{room, room};
                ::setrlimit(RLIMIT_FSIZE, &small);
            });
            QStringList arguments = line.port() + QStringList{QStringLiteral("--log"), log};
            if (json)
                arguments << QStringLiteral("--json");
            // 200 characters make 400 text bytes. With command and encoding the length is 402,
            // 0192 in hex, and the frame 405 bytes. Printed as hex pairs, its line is well over
            // 1200 characters and can't fit into 200 bytes.
            ctl.start(binary("ork7350ctl"),
                      arguments + QStringList{QStringLiteral("say"), u"合成"_qs.repeated(100)});
            QTRY_VERIFY_WITH_TIMEOUT(ctl.state() == QProcess::NotRunning, 10000);
            const QString out = QString::fromUtf8(ctl.readAllStandardOutput());
            const QString err = QString::fromUtf8(ctl.readAllStandardError());
            const QString context =
                QStringLiteral("room %1, json %2\n%3%4").arg(room).arg(json).arg(out, err);
            // By default the signal for passing the file size limit kills a process. The tool has
            // to live through it and report the failed write instead.
            QCOMPARE(ctl.exitStatus(), QProcess::NormalExit);
            QVERIFY2(ctl.exitCode() == 6, qPrintable(context));
            QVERIFY2(err.count(u'\n') == 1 &&
                         err.contains(QStringLiteral("can't write --log ") + log),
                     qPrintable(context));
            // Everything was still sent and printed.
            QVERIFY2(line.received.startsWith(QByteArray::fromHex("FD0192")), qPrintable(context));
            QVERIFY2(out.contains(QStringLiteral("41")), qPrintable(context));
            if (json)
                QVERIFY2(out.contains(QStringLiteral("\"status\":6")), qPrintable(context));
            QFile file(log);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray kept = file.readAll();
            // What the disk took of the unfinished line must be gone again: the log holds whole
            // lines or nothing, and what it holds is the beginning of the printed output.
            QVERIFY2(kept.isEmpty() || kept.endsWith('\n'), kept.constData());
            QVERIFY2(out.toUtf8().startsWith(kept), qPrintable(context));
            QVERIFY(kept.size() <= qsizetype(room));
        }
    }
}

// Sends an answer that starts like a version text but carries control bytes and a line made to
// look like a receipt. Printed raw, it could move the cursor or show a receipt that never came.
// The output must therefore hold no control byte except the line breaks the tool itself writes.
void CtlTest::bytesFromTheFarEndArePrintedEscaped()
{
    // The length 6 is given because the second byte is NUL, where a plain C string would end.
    const QByteArray forged =
        QByteArray("S\0\x1B\x7F\r\n", 6) + QStringLiteral("<---- 41  接收成功\n").toUtf8();
    for (const bool json : {false, true}) {
        PtyPair chip;
        QTemporaryDir folder;
        const QString log = folder.filePath(QStringLiteral("run.log"));
        QProcess ctl;
        QStringList arguments{QStringLiteral("--port"),    chip.slavePath(),
                              QStringLiteral("--timeout"), QStringLiteral("0.3"),
                              QStringLiteral("--log"),     log};
        if (json)
            arguments << QStringLiteral("--json");
        ctl.start(binary("ork7350ctl"), arguments << QStringLiteral("stop"));
        QVERIFY(ctl.waitForStarted());
        QCOMPARE(chip.readAtLeast(4, 5s), QByteArray::fromHex("FD000102"));
        chip.write(forged);
        QVERIFY(ctl.waitForFinished(5000));
        const QByteArray out = ctl.readAllStandardOutput();
        for (const char c : out)
            QVERIFY2(c == '\n' || (uchar(c) >= 0x20 && uchar(c) != 0x7F), out.constData());
        // The sent line, the one answer (and the outcome, in JSON).
        QCOMPARE(out.count('\n'), json ? 3 : 2);
        QVERIFY2(
            out.contains(json ? QStringLiteral(R"(：\\x00\\x1B\\x7F\\x0D\\x0A<---- 41)").toUtf8()
                              : QStringLiteral(R"(：\x00\x1B\x7F\x0D\x0A<---- 41)").toUtf8()),
            out.constData());
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The error message about the missing receipt goes to standard error, so it is in the log
        // but not in the output, one line more.
        QCOMPARE(file.readAll().count('\n'), out.count('\n') + 1); // and the error line
    }
}

// Feeds the tool's standard input on a schedule and notes when each frame reaches the board, then
// compares the two times. Both the board and the writes depend on this event loop, so every pause
// is a QTest::qWait() and never a plain sleep.
void CtlTest::aPipeIsSpokenLineByLineAsTheLinesCome()
{
    BoardOnPty line;
    QElapsedTimer clock;
    QList<std::pair<qint64, QByteArray>> frames; // when each write reached the board
    // Data may reach the board in several parts. A part that begins with FD opens a new frame and
    // its arrival is the time kept; other parts are added to the frame before.
    QObject::connect(&line.board, &VirtualBoard::bytesArrived, [&](const QByteArray& bytes) {
        if (bytes.startsWith('\xFD') || frames.isEmpty())
            frames.append({clock.elapsed(), bytes});
        else
            frames.last().second += bytes;
    });
    QProcess ctl;
    ctl.start(binary("ork7350ctl"), line.port() + QStringList{u"say"_qs, u"-"_qs});
    QVERIFY(ctl.waitForStarted());
    // Time for the tool to start and open the port. Otherwise its start-up would count as delay of
    // the first line.
    QTest::qWait(300);
    clock.start();
    // Lines written one by one, as `tail -f` would: each is spoken when it
    // comes; one left without a line end goes 200 ms after it came.
    struct Written {
        qint64 at;
        QString text;
        qint64 spokenAfter; // ms after it was written
    };
    const Written lines[] = {
        {0, u"你好。\n"_qs, 0}, {700, u"再见\n"_qs, 0}, {1400, u"没有换行"_qs, 200}};
    for (const Written& written : lines) {
        while (clock.elapsed() < written.at)
            QTest::qWait(5);
        ctl.write(written.text.toUtf8());
    }
    // The last line has no line end and is only spoken after 200 ms of silence. The burst must
    // come later than that, or its first sentence would be joined to it.
    QTest::qWait(800);
    // A burst that fills frames still goes in whole frames.
    QString burst;
    for (int i = 0; i < 300; ++i)
        burst += u"第%1句很长很长很长很长。\n"_qs.arg(i);
    const qint64 burstAt = clock.elapsed();
    ctl.write(burst.toUtf8());
    ctl.closeWriteChannel();
    // The board answers from this event loop.
    QTRY_VERIFY_WITH_TIMEOUT(ctl.state() == QProcess::NotRunning, 30000);
    QVERIFY2(ctl.exitCode() == 0, ctl.readAllStandardError().constData());

    // The three lines give three frames, and the burst must add at least two.
    QVERIFY2(frames.size() > 4, qPrintable(QString::number(frames.size())));
    for (int i = 0; i < 3; ++i) {
        // The text starts after 5 bytes of header, length, command and encoding. Line breaks go
        // out as CR LF, so the expected text is converted before it is encoded.
        const QByteArray text = QStringEncoder("GBK").encode(ork::toCrLf(lines[i].text));
        QCOMPARE(frames[i].second.mid(5), text);
        // The third line is written at 1400 ms and due 200 ms later: a frame seen at 1612 is 12 ms
        // late. Being early counts as wrong too, since it would mean the pause wasn't kept.
        const qint64 late = frames[i].first - lines[i].at - lines[i].spokenAfter;
        QVERIFY2(late > -50 && late < 50,
                 qPrintable(QStringLiteral("line %1 spoken %2 ms off").arg(i + 1).arg(late)));
    }
    QVERIFY(frames[3].first >= burstAt);
    QVERIFY2(frames[3].second.size() > 4000, qPrintable(QString::number(frames[3].second.size())));
}

// Runs each text once from a file and once through a pipe, because the two are read in different
// ways and must agree. A mark at the very start picks the encoding and disappears; a mark anywhere
// later is an error, and no frame may be printed.
void CtlTest::aByteOrderMarkChoosesTheEncodingAndIsNeverSent()
{
    const QString frame = QStringLiteral("----> FD 00 06 01 01 BA CF B3 C9");
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList options;
        QString expected;
    };
    const QByteArray utf8 = u"合成"_qs.toUtf8();
    // Offsets count the input's bytes, the leading mark included. One character before the mark
    // takes three bytes in UTF-8, giving 3; a second mark follows the three bytes of the first,
    // again 3; in UTF-16 the first mark and one character take 2 + 2 = 4.
    const Case cases[] = {
        {"UTF-8's mark", "\xEF\xBB\xBF" + utf8, {}, frame},
        {"UTF-8's mark, utf-8 chosen",
         "\xEF\xBB\xBF" + utf8,
         {u"--input-encoding"_qs, u"utf-8"_qs},
         frame},
        {"UTF-16LE's mark", QByteArray::fromHex("FFFE08541062"), {}, frame},
        {"UTF-16BE's mark", QByteArray::fromHex("FEFF54086210"), {}, frame},
        {"UTF-16BE's mark, utf-16be chosen",
         QByteArray::fromHex("FEFF54086210"),
         {u"--input-encoding"_qs, u"utf-16be"_qs},
         frame},
        // The user's word wins over a mark of another encoding.
        {"a UTF-16LE mark read as GBK",
         QByteArray::fromHex("FFFE"),
         {u"--input-encoding"_qs, u"gbk"_qs},
         QStringLiteral("is not GBK text: a bad byte")},
        {"a mark inside the text",
         u"合"_qs.toUtf8() + "\xEF\xBB\xBF" + u"成"_qs.toUtf8(),
         {},
         QStringLiteral("a byte-order mark (U+FEFF) inside the text at offset 3")},
        {"a second mark",
         "\xEF\xBB\xBF\xEF\xBB\xBF" + utf8,
         {},
         QStringLiteral("a byte-order mark (U+FEFF) inside the text at offset 3")},
        {"a mark inside UTF-16",
         QByteArray::fromHex("FFFE0854FFFE1062"),
         {},
         QStringLiteral("a byte-order mark (U+FEFF) inside the text at offset 4")},
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        const QString path = folder.filePath(QStringLiteral("text.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        // Closed here so that the bytes are in the file before the tool opens it.
        file.close();
        // A file, and the same bytes through a pipe.
        for (const bool piped : {false, true}) {
            const QStringList source = piped ? QStringList{u"-"_qs} : QStringList{u"-f"_qs, path};
            const Run run =
                runCtl(QStringList{u"--dry-run"_qs} + c.options + QStringList{u"say"_qs} + source,
                       binary("ork7350ctl"), piped ? c.bytes : QByteArray());
            const QString name = QStringLiteral("%1 (%2)").arg(QLatin1String(c.name),
                                                               piped ? u"pipe"_qs : u"file"_qs);
            QVERIFY2((run.out + run.err).contains(c.expected), qPrintable(name + describe(run)));
            QCOMPARE(run.exitCode, c.expected == frame ? 0 : 2);
            QCOMPARE(run.out.count(u"---->"), c.expected == frame ? 1 : 0);
        }
    }
}

// Feeds the same damaged text in pieces of different sizes and expects the same frames and the
// same offset each time. How a pipe happens to deliver its bytes must not decide how much is
// spoken.
void CtlTest::aBadByteInAPipeStopsAtTheSameFrameWhateverTheReads()
{
    // Three frames and more of sentences, then a bad byte: the frames wholly
    // before the one the bad byte falls in go, that one and the rest never.
    QString text;
    for (int i = 0; i < 500; ++i)
        text += u"第%1句话说得很长很长很长很长。"_qs.arg(i);
    const QStringList pieces = ork::splitIntoFrameTexts(text, ork::TextEncoding::Gbk, 4091);
    QVERIFY(pieces.size() >= 3);
    struct Bad {
        const char* name;
        QByteArray bytes;
    };
    const Bad bads[] = {{"a byte that is no UTF-8", "\xFF"},
                        {"a sequence cut off at the end", "\xE5\x87"},
                        {"a byte-order mark", "\xEF\xBB\xBF"}};
    const QByteArray before = text.toUtf8();
    for (const Bad& bad : bads) {
        const QByteArray input = before + bad.bytes + u"后面的话。"_qs.toUtf8();
        // E5 87 are the first two bytes of a three-byte character. To have it cut off by the end
        // of the input, nothing may follow it, so only this case leaves out the text behind.
        const QByteArray cutOff = bad.bytes.size() == 2 ? before + bad.bytes : input;
        // The whole text at once, then 4096, 1000 and 7 bytes. Most characters here take three
        // bytes, so a step of 7 keeps ending inside one, and the tool has to carry the rest over
        // to the next read.
        for (const qsizetype chunk :
             {cutOff.size(), qsizetype(4096), qsizetype(1000), qsizetype(7)}) {
            QProcess ctl;
            ctl.start(binary("ork7350ctl"), {u"--dry-run"_qs, u"say"_qs, u"-"_qs});
            QVERIFY(ctl.waitForStarted());
            // The pieces in quick succession, far within the 200 ms pause.
            for (qsizetype at = 0; at < cutOff.size(); at += chunk) {
                ctl.write(cutOff.mid(at, chunk));
                // Pushes each piece into the pipe by itself; otherwise QProcess would gather them
                // and the sizes would have no effect.
                ctl.waitForBytesWritten(1000);
            }
            ctl.closeWriteChannel();
            QVERIFY(ctl.waitForFinished(30000));
            const QString name =
                QStringLiteral("%1, reads of %2").arg(QLatin1String(bad.name)).arg(chunk);
            QVERIFY2(ctl.exitCode() == 2, qPrintable(name));
            const QString out = QString::fromUtf8(ctl.readAllStandardOutput());
            // The damage comes right after the last sentence and so falls in the last frame. All
            // frames before it are printed, that one isn't.
            QVERIFY2(out.count(u"---->") == pieces.size() - 1, qPrintable(name + u": "_qs + out));
            const QString err = QString::fromUtf8(ctl.readAllStandardError());
            // The offset is counted from the start of the input, not of the current read, so it is
            // the same for every size of piece.
            QVERIFY2(err.contains(QStringLiteral("at offset %1").arg(before.size())),
                     qPrintable(name + err));
        }
    }

    // The same on a board: frame 1 and 2 of 3 are spoken, 3 never.
    BoardOnPty line;
    const Run run = runCtl(line.port() + QStringList{u"say"_qs, u"-"_qs}, binary("ork7350ctl"),
                           before + "\xE5\x87");
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out.count(u" ----> FD "), pieces.size() - 1);
    const QByteArray lastFrame = QStringEncoder("GBK").encode(pieces.last());
    QVERIFY(!line.received.contains(lastFrame));
}

// Pipes a list of commands into one run and compares everything the board received with the frames
// expected, joined in order. The rows also fix which failures end a run, what --keep-going
// changes, and which options belong to the run and not to a single line.
void CtlTest::runSendsEachLineOnOnePortAndStopsAtTheFirstFailure()
{
    const auto frames = [](std::initializer_list<const char*> hex) {
        QByteArray bytes;
        for (const char* frame : hex)
            bytes += QByteArray::fromHex(frame);
        return bytes;
    };
    struct Case {
        const char* name;
        QStringList options;
        QString commands;
        int status;
        QByteArray sent;
        QString said; // on standard error
    };
    const QByteArray stop = QByteArray::fromHex("FD000102");
    // In the first row the comment and the blank line send nothing. The tag goes out as the text
    // 5B 76 37 5D, which is [v7], and the text with the space as five bytes after encoding 00, so
    // its length is 2 + 5 = 7. FD000121 comes twice, once typed as hex and once as the query that
    // wait sends.
    const Case cases[] = {
        {"every kind of line",
         {},
         u"say 合成\n# a comment\n\n  tag volume 7\n--encoding gb2312 say \"合 成\"\n"
         "hex \"FD 00 01 21\"\nwait\nstop\ncache store 1 ab\n"_qs,
         0,
         frames({"FD00060101BACFB3C9", "FD000601015B76375D", "FD09D0E2EBC1E41AE0AB", "FD000121",
                 "FD000121", "FD000102", "FD0004310161 62"}),
         {}},
        {"stops at the first failure",
         {},
         u"stop\ntag volume 11\nstop\n"_qs,
         2,
         stop,
         u"ork7350ctl: line 2: tag volume takes 0 to 10, not \"11\"\n"_qs},
        {"goes on with --keep-going",
         {u"--keep-going"_qs},
         u"stop\ntag volume -1\nstop\n"_qs,
         2,
         stop + stop,
         u"ork7350ctl: line 2: tag volume takes 0 to 10, not \"-1\"\n"
         "ork7350ctl: 1 of the commands failed, the first at line 2: tag volume takes 0 to 10, "
         "not \"-1\"\n"_qs},
        {"the link is the run's",
         {},
         u"--port /dev/null stop\n"_qs,
         2,
         {},
         u"ork7350ctl: line 1: --port holds for the whole run: give it before run\n"_qs},
        {"standard input holds the commands",
         {},
         u"say -\n"_qs,
         2,
         {},
         u"ork7350ctl: line 1: standard input holds the commands here: give the text, or "
         "--file\n"_qs},
    };
    for (const Case& c : cases) {
        BoardOnPty line;
        const Run run = runCtl(line.port() + c.options + QStringList{u"run"_qs, u"-"_qs},
                               binary("ork7350ctl"), c.commands.toUtf8());
        QVERIFY2(run.exitCode == c.status, qPrintable(c.name + describe(run)));
        // Retried because the last bytes may still be waiting in this event loop when the tool has
        // already exited.
        QTRY_COMPARE(line.received, c.sent);
        QCOMPARE(run.err, c.said);
        // Counting FD bytes counts frames here, as no text in these rows contains that byte. A new
        // row must keep to this.
        QCOMPARE(run.out.count(u" ----> "), c.sent.count('\xFD'));
    }
}

// Uses the link without the tool, with a far end that doesn't read, to fill the driver's buffer.
// The link has to hold back what doesn't fit, keep the order and report frames as written only
// when nothing of them is left waiting.
void CtlTest::theSerialLinkSaysAFrameIsWrittenOnceTheDriverHasAllOfIt()
{
    PtyPair far;
    ork::SerialLine line;
    line.device = far.slavePath();
    ork::SerialFrameLink link(line);
    QCOMPARE(link.open(), std::nullopt);
    QSignalSpy written(&link, &ork::FrameLink::frameWritten);

    // A frame the driver takes whole is written when send() returns.
    const QByteArray stop("\xFD\x00\x01\x02", 4);
    link.send(stop, ork::FrameWrites::LongInTwo);
    QCOMPARE(written.size(), 1);

    // The far end reads nothing: frames go on until the driver has no room
    // for one, which then waits in part, and one more waits behind it.
    QByteArray sent = stop;
    int frames = 0;
    // The stop frame gave the first signal, so each frame taken whole brings the count to frames +
    // 1 again. The first that doesn't fit gives none, and the loop ends with the count equal to
    // frames. The letters change from frame to frame, so a wrong order would show.
    for (; frames < 1000 && written.size() == frames + 1; ++frames) {
        const QByteArray frame(1500, char('a' + frames % 26));
        link.send(frame, ork::FrameWrites::LongInTwo);
        sent += frame;
    }
    QVERIFY2(written.size() == frames, "the driver never ran out of room");
    // The far end makes room before the port's turn to write what it holds:
    // a frame sent now still goes behind that.
    QByteArray received = far.readAvailable();
    QVERIFY(!received.isEmpty());
    const QByteArray last = QByteArray(700, 'z');
    link.send(last, ork::FrameWrites::LongInTwo);
    sent += last;

    // Every byte comes in the order sent, and the last frame is said to be
    // written once.
    received += far.readAtLeast(sent.size() - received.size(), 10s);
    QCOMPARE(received, sent);
    // The count stood at frames. The two frames held back share one signal, sent when the last of
    // their bytes is out, which makes frames + 1. The short wait after it shows that no second
    // signal follows.
    QTRY_COMPARE(written.size(), frames + 1);
    QTest::qWait(50);
    QCOMPARE(written.size(), frames + 1);
    QCOMPARE(far.readAvailable(), QByteArray());
    link.close();
}

// Plays a program that drives the tool through a pipe and sends a command only after the previous
// one is reported done. If the tool held its output back, or waited for more input before acting,
// both sides would wait for each other and the 10 s would run out.
void CtlTest::aRigThatWaitsForEachDoneLineGetsItBeforeItSendsTheNext()
{
    BoardOnPty line;
    QProcess ctl;
    ctl.start(binary("ork7350ctl"),
              line.port() + QStringList{u"--json"_qs, u"--keep-going"_qs, u"run"_qs, u"-"_qs});
    QVERIFY(ctl.waitForStarted());
    QStringList events;
    // Takes whole lines only: a JSON line that has arrived in part stays in the buffer until its
    // end comes.
    connect(&ctl, &QProcess::readyReadStandardOutput, this, [&] {
        while (ctl.canReadLine())
            events << QJsonDocument::fromJson(ctl.readLine()).object()[u"event"].toString();
    });
    // A failing line's done line comes as well as a sent frame's.
    const char* const commands[] = {"stop\n", "tag volume 11\n", "stop\n"};
    for (const char* command : commands) {
        const qsizetype before = events.count(u"done"_qs);
        ctl.write(command);
        QTRY_VERIFY_WITH_TIMEOUT(events.count(u"done"_qs) == before + 1, 10000);
    }
    ctl.closeWriteChannel();
    QTRY_COMPARE_WITH_TIMEOUT(ctl.state(), QProcess::NotRunning, 10000);
    QCOMPARE(ctl.exitCode(), 2);
    // The bad volume command stands as a done without a sent or an answer before it. The exit
    // event comes once, after the input was closed.
    QCOMPARE(events, (QStringList{u"sent"_qs, u"answer"_qs, u"done"_qs, u"done"_qs, u"sent"_qs,
                                  u"answer"_qs, u"done"_qs, u"exit"_qs}));
    QCOMPARE(line.received, QByteArray::fromHex("FD000102FD000102"));
}

// Creates the application object that binary(), the timers and the window depend on, then runs the
// slots.
QTEST_MAIN(CtlTest)
#include "ctl_test.moc"
