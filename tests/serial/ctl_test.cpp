// ork7350ctl end to end: the real program on pseudo-terminals, against the
// chip model and the real ork7350-vboard, and its frames against the window's.
#include "bench/core/crlftext.h"
#include "board/virtualboard.h"
#include "chip/eventtext.h"
#include "ctl/ctlcommand.h"
#include "ctl/ctllink.h"
#include "ctl/ctlsession.h"
#include "support/benchwindow.h"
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
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>

#include <functional>

using namespace std::chrono_literals;
using ork::sim::VirtualBoard;

namespace {

QString binary(const char* name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
    QStringList outLines() const { return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// Runs ork7350ctl with the event loop going, so a board in this process answers.
Run runCtl(const QStringList& arguments, const QString& program = binary("ork7350ctl"),
           const QByteArray& input = {})
{
    QProcess ctl;
    ctl.start(program, arguments);
    ctl.write(input);
    ctl.closeWriteChannel();
    QEventLoop loop;
    QObject::connect(&ctl, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60s, &loop, &QEventLoop::quit);
    if (ctl.state() != QProcess::NotRunning)
        loop.exec();
    Run run;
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
    return QStringLiteral("exit %1\nstdout:\n%2stderr:\n%3")
        .arg(run.exitCode)
        .arg(run.out, run.err);
}

// The chip model on the master side of a pty, speaking fast, keeping every byte it got.
struct BoardOnPty {
    BoardOnPty() : board(pty.masterDescriptor())
    {
        board.setCharactersPerSecond(100000);
        QObject::connect(&board, &VirtualBoard::bytesArrived,
                         [this](const QByteArray& bytes) { received += bytes; });
        board.powerUp();
    }
    QStringList port() const { return {QStringLiteral("--port"), pty.slavePath()}; }
    PtyPair pty;
    VirtualBoard board;
    QByteArray received;
};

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
    for (int i = 0; i < sentences; ++i)
        text += u"第%1句话说得很长很长很长很长很长很长很长很长很长很长很长很长"_qs.arg(i) +
                QStringView(u"。！？；\n").at(i % 5);
    return text;
}

using WindowAction = std::function<void(BenchWindow&)>;

WindowAction speak(int encodingEntry, const QString& text)
{
    return [=](BenchWindow& bench) {
        bench.window->chooseEntry(bench.control<QComboBox>("Combo5"), encodingEntry);
        bench.control<QPlainTextEdit>("Text3")->setPlainText(text);
        bench.click("Command6");
    };
}

WindowAction press(const char* button)
{
    return [=](BenchWindow& bench) { bench.click(button); };
}

WindowAction typeHex(const char* button, int encodingEntry, const QString& text)
{
    return [=](BenchWindow& bench) {
        bench.window->chooseEntry(bench.control<QComboBox>("Combo5"), encodingEntry);
        bench.control<QPlainTextEdit>("Text5")->setPlainText(text);
        bench.click(button);
    };
}

} // namespace

class CtlTest : public QObject {
    Q_OBJECT
private slots:
    void sendsTheWindowsFramesForTheSameInput();
    void aLongFileIsSpokenFrameByFrameEachOnceTheChipIsIdle();
    void aLostIdleAnswerIsAskedForWithAStatusQuery();
    void queryPrintsWhetherTheChipSpeaks();
    void exitStatusTellsWhatWentWrong();
    void badInputSendsNothingAndSaysSoInOneLine();
    void jsonLinesParseBackToWhatWasSentAndHeard();
    void overTheUsbBridgeAChapterGoesInFramesOfItsBudget();
};

void CtlTest::sendsTheWindowsFramesForTheSameInput()
{
    const QString many = u"合"_qs.repeated(5000);
    const QString chapter = longText(400);
    QTemporaryDir folder;
    const QString manyFile = writeFile(folder, "many.txt", many);
    const QString chapterFile = writeFile(folder, "chapter.txt", chapter);

    struct Case {
        const char* name;
        QStringList arguments;
        WindowAction window;
        QStringList before = {}; // run first on the same board, its frames not compared
        QByteArray input = {};   // the tool's standard input
    };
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
             for (const QString& piece :
                  ork::splitIntoFrameTexts(many, ork::TextEncoding::Gbk, 4091))
                 speak(1, piece)(bench);
         }},
        {"a chapter in frames",
         {"say", "--file", chapterFile},
         [&](BenchWindow& bench) {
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
        {"hex with header",
         {"--encoding", "big5", "hex", "--with-header", "a6 58"},
         typeHex("Command30", 2, u"a6 58"_qs)},
        {"cache store",
         {"cache", "store", "3", "合成"},
         [](BenchWindow& bench) {
             bench.control("Command10")->show();
             bench.control<QComboBox>("Combo6")->setCurrentIndex(3);
             bench.control<QPlainTextEdit>("Text3")->setPlainText(u"合成"_qs);
             bench.click("Command10");
         }},
        {"cache play",
         {"--encoding", "utf16be", "cache", "play", "3"},
         [](BenchWindow& bench) {
             bench.control("Command13")->show();
             bench.control<QComboBox>("Combo7")->setCurrentIndex(2);
             bench.window->chooseEntry(bench.control<QComboBox>("Combo5"), 4);
             bench.click("Command13");
         },
         {"cache", "store", "0", "ab"}},
        {"tag speaker",
         {"tag", "speaker", "Quaddo"},
         [](BenchWindow& bench) {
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
            QCOMPARE(runCtl(tool.port() + c.before).exitCode, 0);
            tool.received.clear();
        }
        const Run run = runCtl(tool.port() + c.arguments, binary("ork7350ctl"), c.input);
        QVERIFY2(run.exitCode == 0, qPrintable(c.name + QStringLiteral(": ") + describe(run)));

        PtyPair windowLine;
        BenchWindow bench(windowLine.slavePath());
        QVERIFY2(bench.messages.shown.isEmpty(), c.name);
        c.window(bench);
        const QByteArray fromWindow = windowLine.readAtLeast(tool.received.size(), 5s);
        QVERIFY2(fromWindow == tool.received,
                 qPrintable(QStringLiteral("%1: the tool sent %2 bytes, the window %3")
                                .arg(QLatin1String(c.name))
                                .arg(tool.received.size())
                                .arg(fromWindow.size())));
        QVERIFY2(windowLine.readAtLeast(1, 50ms).isEmpty(), c.name);
        // One line per frame sent, as many as the window echoed.
        QCOMPARE(run.out.count(QStringLiteral(" ----> ")), bench.log().count(u"----> "));
    }
}

void CtlTest::aLongFileIsSpokenFrameByFrameEachOnceTheChipIsIdle()
{
    QTemporaryDir folder;
    const QString text = longText(700);
    const QString file = writeFile(folder, "chapter.txt", text);
    const QStringList pieces =
        ork::splitIntoFrameTexts(ork::toCrLf(text), ork::TextEncoding::Gbk, 4091);
    QVERIFY(pieces.size() >= 3);

    QProcess board;
    board.start(
        binary("ork7350-vboard"),
        {QStringLiteral("--silent"), QStringLiteral("--chars-per-second"), QStringLiteral("5000")});
    QVERIFY(board.waitForStarted());
    QString log;
    QTRY_VERIFY((log += QString::fromUtf8(board.readAllStandardOutput())).contains(u"power-up"));
    const QString path =
        QRegularExpression(QStringLiteral("listening on (\\S+)")).match(log).captured(1);

    const Run run =
        runCtl({QStringLiteral("--port"), path, QStringLiteral("say"), QStringLiteral("-f"), file});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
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
        QVERIFY2(!match.captured(2).startsWith(u"bad frame"), qPrintable(line));
        QVERIFY2(!match.captured(2).startsWith(u"status query"), qPrintable(line));
        const double at = match.captured(1).toDouble();
        if (match.captured(2).startsWith(u"speech ended")) {
            speaking = false;
            speechEnded = at;
            continue;
        }
        QVERIFY2(!speaking && at >= speechEnded, qPrintable(line));
        speaking = true;
        spoken << match.captured(3);
    }
    QCOMPARE(spoken.size(), pieces.size());
    for (qsizetype i = 0; i < pieces.size(); ++i)
        QCOMPARE(spoken[i], ork::sim::oneLineText(pieces[i]));
    QCOMPARE(run.out.count(u" ----> FD "), pieces.size());
    QCOMPARE(run.out.count(u"4F  芯片空闲"), pieces.size());
}

void CtlTest::aLostIdleAnswerIsAskedForWithAStatusQuery()
{
    // The test plays a chip whose 4F never comes: after the timeout the tool asks.
    PtyPair chip;
    QProcess ctl;
    ctl.start(binary("ork7350ctl"),
              {QStringLiteral("--port"), chip.slavePath(), QStringLiteral("--timeout"),
               QStringLiteral("0.3"), QStringLiteral("say"), QStringLiteral("合成")});
    QVERIFY(ctl.waitForStarted());
    QCOMPARE(chip.readAtLeast(9, 5s), QByteArray::fromHex("FD00060101BACFB3C9"));
    chip.write(QByteArray::fromHex("41"));
    QCOMPARE(chip.readAtLeast(4, 5s), QByteArray::fromHex("FD000121"));
    chip.write(QByteArray::fromHex("414E"));
    // Still speaking: asked again after the next silence.
    QCOMPARE(chip.readAtLeast(4, 5s), QByteArray::fromHex("FD000121"));
    chip.write(QByteArray::fromHex("414F"));
    QVERIFY(ctl.waitForFinished(5000));
    QCOMPARE(ctl.exitCode(), 0);
    const QString out = QString::fromUtf8(ctl.readAllStandardOutput());
    QCOMPARE(out.count(u"<---- 4E  芯片正在播音"), 1);
    QVERIFY(out.trimmed().endsWith(u"<---- 4F  芯片空闲"));
}

void CtlTest::queryPrintsWhetherTheChipSpeaks()
{
    BoardOnPty line;
    line.board.setCharactersPerSecond(4);
    Run run = runCtl(line.port() + QStringList{QStringLiteral("query")});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}"
                                               "(Z|[+-]\\d\\d:\\d\\d) state idle$"))
                 .match(run.outLines().last())
                 .hasMatch(),
             qPrintable(run.out));

    run = runCtl(line.port() + QStringList{QStringLiteral("--no-wait"), QStringLiteral("say"),
                                           u"欢迎观看语音合成系统的演示"_qs});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QVERIFY(line.board.chip().isSpeaking());
    run = runCtl(line.port() + QStringList{QStringLiteral("query")});
    QVERIFY(run.outLines().last().endsWith(u" state speaking"));
    QVERIFY(run.out.contains(u"<---- 4E  芯片正在播音"));
}

void CtlTest::exitStatusTellsWhatWentWrong()
{
    BoardOnPty board;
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
    QCOMPARE(silent.readAvailable(), QByteArray::fromHex("FD000102"));

    run = runCtl(
        {QStringLiteral("--port"), QStringLiteral("/nonexistent/tty"), QStringLiteral("stop")});
    QCOMPARE(run.exitCode, 3);
    QCOMPARE(run.err, QStringLiteral("ork7350ctl: /nonexistent/tty is not there\n"));

    // COM1 as the window maps it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    {
        QProcess ctl;
        environment.insert(QStringLiteral("ORK7350_COM4"), board.pty.slavePath());
        ctl.setProcessEnvironment(environment);
        ctl.start(binary("ork7350ctl"),
                  {QStringLiteral("--port"), QStringLiteral("COM4"), QStringLiteral("wake")});
        QTRY_VERIFY_WITH_TIMEOUT(ctl.state() == QProcess::NotRunning, 10000);
        QCOMPARE(ctl.exitCode(), 0);
    }

    // A port another program holds.
    QSerialPort holder(board.pty.slavePath());
    QVERIFY(holder.open(QIODevice::ReadWrite));
    run = runCtl(board.port() + QStringList{QStringLiteral("stop")});
    QCOMPARE(run.exitCode, 3);
    QCOMPARE(
        run.err,
        QStringLiteral("ork7350ctl: %1 is in use by another program\n").arg(board.pty.slavePath()));

    // The far end hangs up while the tool waits for an answer.
    {
        PtyPair vanishing;
        // A master the tool inherited would keep the line up.
        ::fcntl(vanishing.masterDescriptor(), F_SETFD, FD_CLOEXEC);
        QProcess ctl;
        ctl.start(binary("ork7350ctl"),
                  {QStringLiteral("--port"), vanishing.slavePath(), QStringLiteral("--timeout"),
                   QStringLiteral("60"), QStringLiteral("say"), QStringLiteral("合成")});
        QVERIFY(ctl.waitForStarted());
        QCOMPARE(vanishing.readAtLeast(9, 5s), QByteArray::fromHex("FD00060101BACFB3C9"));
        vanishing.closeMaster();
        QVERIFY(ctl.waitForFinished(30000));
        QCOMPARE(ctl.exitCode(), 6);
        const QString err = QString::fromUtf8(ctl.readAllStandardError());
        QVERIFY2(err.startsWith(QStringLiteral("ork7350ctl: ") + vanishing.slavePath()) &&
                     err.count(QLatin1Char('\n')) == 1 && !err.contains(u"ioctl"),
                 qPrintable(err));
    }

    // No USB bridge on this machine.
    run = runCtl({QStringLiteral("--usb"), QStringLiteral("stop")});
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.err.startsWith(u"ork7350ctl: can't open the USB bridge (0fff:0002)"),
             qPrintable(run.err));
}

void CtlTest::badInputSendsNothingAndSaysSoInOneLine()
{
    // A copy of the tool with no code table beside it.
    QTemporaryDir folder;
    const QString lonely = folder.filePath(QStringLiteral("ork7350ctl"));
    QVERIFY(QFile::copy(binary("ork7350ctl"), lonely));
    const QString empty = writeFile(folder, "empty.txt", QString());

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
    };
    for (const auto& [arguments, message] : cases) {
        PtyPair line;
        const Run run =
            runCtl(QStringList{QStringLiteral("--port"), line.slavePath()} + arguments, lonely);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, message);
        QCOMPARE(run.out, QString());
        QCOMPARE(line.readAtLeast(1, 100ms), QByteArray());
    }
    // A code table of the wrong size is refused as damaged, before anything is sent.
    QTemporaryDir damagedFolder;
    const QString damaged = damagedFolder.filePath(QStringLiteral("ork7350ctl"));
    QVERIFY(QFile::copy(binary("ork7350ctl"), damaged));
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
                              QStringLiteral(" is damaged (not 96264 bytes): Big5 and UTF-16 "
                                             "can't be encoded without it (gbk and gb2312 can)\n"));
        QCOMPARE(line.readAtLeast(1, 100ms), QByteArray());
    }
    // GBK needs no code table.
    BoardOnPty board;
    QCOMPARE(runCtl(board.port() + QStringList{QStringLiteral("say"), u"合成"_qs}, lonely).exitCode,
             0);
}

void CtlTest::jsonLinesParseBackToWhatWasSentAndHeard()
{
    BoardOnPty board;
    const Run run = runCtl(
        board.port() + QStringList{QStringLiteral("--json"), QStringLiteral("say"), u"合成"_qs});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QList<QJsonObject> events;
    for (const QString& line : run.outLines()) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        QVERIFY2(document.isObject(),
                 qPrintable(line + QStringLiteral(": ") + error.errorString()));
        events << document.object();
        QVERIFY(
            QDateTime::fromString(events.last()[u"time"].toString(), Qt::ISODateWithMs).isValid());
    }
    // The board's power-up 4A waited on the line from before: dropped when the port opened.
    QCOMPARE(events.size(), 4);
    QCOMPARE(events[0][u"event"].toString(), QStringLiteral("sent"));
    QCOMPARE(events[0][u"bytes"].toString(), QStringLiteral("FD 00 06 01 01 BA CF B3 C9"));
    QCOMPARE(events[0][u"size"].toInt(), 9);
    QCOMPARE(events[1][u"text"].toString(), QStringLiteral("41  接收成功"));
    QCOMPARE(events[1][u"meaning"].toString(), QStringLiteral("received"));
    QCOMPARE(events[2][u"byte"].toString(), QStringLiteral("4F"));
    QCOMPARE(events[2][u"meaning"].toString(), QStringLiteral("idle"));
    QCOMPARE(events[3][u"event"].toString(), QStringLiteral("exit"));
    QCOMPARE(events[3][u"status"].toInt(), 0);
    QVERIFY(events[3][u"reason"].isNull());
}

void CtlTest::overTheUsbBridgeAChapterGoesInFramesOfItsBudget()
{
    // No hidraw here: the bridge is the simulated one, with the chip model behind it.
    ork::sim::ChipModel chip;
    chip.setCharactersPerSecond(100000);
    SimulatedBridge bridge;
    bridge.connectChip(chip);
    QElapsedTimer clock;
    clock.start();
    QTimer chipTime;
    connect(&chipTime, &QTimer::timeout, this,
            [&] { bridge.advanceChipClock(ork::sim::SimTime(clock.elapsed())); });
    chipTime.start(1);

    ork::ctl::UsbCtlLink link(&bridge);
    QCOMPARE(link.open(), std::nullopt);
    const QString text = longText(60);
    ork::ctl::CtlRequest request;
    request.textFile = QStringLiteral("-");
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
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.first().first().toInt(), 0);

    QList<QByteArray> sent;
    for (const ork::ctl::PlannedFrame& planned : plan.frames) {
        QVERIFY(planned.frame.size() <= 5 + 512);
        sent << planned.frame;
    }
    QCOMPARE(bridge.frames(), sent);
    QCOMPARE(printed.count(u" ----> "), plan.frames.size());
    QCOMPARE(printed.count(u"<-0x4F  芯片空闲"), plan.frames.size());
}

QTEST_MAIN(CtlTest)
#include "ctl_test.moc"
