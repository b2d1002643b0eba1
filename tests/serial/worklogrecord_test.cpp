/*
 * Checks that the work log's record on disk agrees with what the bench window shows, through
 * clears, hostile input, a kill, failed writes and changed switches. The tests click the bench's
 * buttons, often with a virtual board or raw bytes at the other end of a pty pair, then compare
 * the window's CR LF text with the file's LF text. A test makes its PrivateHome first, because the
 * bench finds its state and settings through the environment. The program is also its own helper:
 * started with a special switch it becomes the bench that the kill test ends.
 */
#include "bench/worklog.h"
#include "board/virtualboard.h"
#include "core/messages.h"
#include "link/qtserialport.h"
#include "support/benchwindow.h"
#include "support/ptypair.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace std::chrono_literals;

namespace {

// Matches, for instance, "2024-01-02T03:04:05.678+01:00 +0.123s ", a wall clock time followed by
// seconds with three decimals. The closing space belongs to the stamp, so what follows a match is
// the bare line. It has no anchor of its own: callers add "^" where the stamp must open the text.
const QString stampPattern =
    QStringLiteral(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d) \+\d+\.\d{3}s )");

// The lines of a CR LF text, without the empty piece after the last break.
QStringList linesOf(const QString& text, const QString& lineEnd)
{
    // "a\r\nb\r\n" splits into "a", "b" and "", and the last is dropped. An empty text splits into
    // one empty piece and so gives no lines, while blank lines further up are kept and count in
    // comparisons.
    QStringList lines = text.split(lineEnd);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString fileText(const QString& path)
{
    // A file that can't be opened reads as empty text, the same as a file with nothing in it.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The record's lines with their times taken off; every line must carry one.
QStringList recordedLines(const QString& path)
{
    const QRegularExpression stamp(QLatin1Char('^') + stampPattern);
    QStringList lines = linesOf(fileText(path), QStringLiteral("\n"));
    // Lines are changed in place. One without a stamp is marked rather than dropped, so a
    // comparison with the window's lines fails and shows which line it was.
    for (QString& line : lines) {
        const QRegularExpressionMatch match = stamp.match(line);
        line = match.hasMatch() ? line.mid(match.capturedLength())
                                : QStringLiteral("(no time) ") + line;
    }
    return lines;
}

// A private state and settings folder for the benches of one test.
struct PrivateHome {
    // The variables belong to the whole process and are inherited by children it starts, so this
    // must be built before the bench or the child process that is to use the folder. They stay set
    // afterwards, until the next PrivateHome overwrites them.
    PrivateHome()
    {
        qputenv("XDG_STATE_HOME", home.filePath(QStringLiteral("state")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    }
    QString logs() const { return home.filePath(QStringLiteral("state/ork7350/logs")); }
    QTemporaryDir home;
};

// Stands in for the desktop's file dialog and folder opener, so no dialog waits for a user. It
// notes what it was asked and answers with `chosen`, which starts out empty and so acts as a
// cancelled dialog.
class RecordingDesktop final : public ork::WorkLogDesktop {
public:
    QString saveFileName(QWidget*, const QString& suggested) override
    {
        suggestedNames << suggested;
        return chosen;
    }
    bool openFolder(const QString& path) override
    {
        opened << path;
        return true;
    }
    QString chosen;
    QStringList suggestedNames;
    QStringList opened;
};

// Finds an action by its object name among the log's children. The result is null if there is
// none, and callers use it unchecked, so a renamed action must be renamed here too.
QAction* action(const BenchWindow& bench, const char* name)
{
    return bench.control<WorkLog>("Text4")->findChild<QAction*>(QLatin1String(name));
}

// The child of the kill test: a bench sending stop frames to COM1, the next
// one each time the answer to the last one has been logged, until killed.
int sendFramesUntilKilled(const QString& com1)
{
    BenchWindow bench(com1);
    // The next frame goes once the answer to the last one is in the log.
    auto* log = bench.control<WorkLog>("Text4");
    // Starts at 1 for the click made below, before the event loop runs. The first logged answer
    // makes the count 1 >= 1, so the number goes to 2 and a second frame is sent; the third then
    // waits for two answers.
    qsizetype framesSent = 1;
    QObject::connect(
        log, &QPlainTextEdit::textChanged, bench.window.get(),
        [&] {
            if (bench.fullLog().count(QStringLiteral("<---- 返回：41  接收成功")) >= framesSent) {
                ++framesSent;
                bench.click("Command7");
            }
        },
        Qt::QueuedConnection);
    // The connection above is queued, so later clicks come from the event loop and not from inside
    // the log's own text change, which a click's echo would set off again.
    bench.click("Command7");
    return QCoreApplication::exec();
}

} // namespace

class WorkLogRecordTest : public QObject {
    Q_OBJECT
private slots:
    void theFileHoldsEveryLineTheWindowGot();
    void theFarEndCanNotWriteALineOfItsOwn();
    void timesShownInTheWindowAreTheRecordedOnes();
    void aBenchKilledMidRunHasRecordedAllTheFarEndSaw();
    void aRecordThatCantBeKeptSaysSoOnceAndTheBenchGoesOn_data();
    void aRecordThatCantBeKeptSaysSoOnceAndTheBenchGoesOn();
    void aFolderOthersCouldWriteIsMadeTheUsersAloneWithOneLine();
    void theMenuKeepsQtsActionsAndAddsTheRecords();
    void theSwitchesAreKeptForTheNextStart();
};

void WorkLogRecordTest::theFileHoldsEveryLineTheWindowGot()
{
    PrivateHome home;
    PtyPair pty;
    auto board = std::make_unique<ork::sim::VirtualBoard>(pty.masterDescriptor());
    BenchWindow bench(pty.slavePath());
    const QString file = bench.control<WorkLog>("Text4")->recordFile();
    QVERIFY(file.startsWith(home.logs() + QLatin1Char('/')));
    bench.click("Command7");
    bench.click("Command28");
    // Both answers must be in before the board goes, or the lines compared below would depend on
    // timing.
    QTRY_VERIFY(bench.log().count(QStringLiteral("<---- 返回：")) == 2);
    // The board uses the master's descriptor, so it is destroyed before that descriptor is closed.
    board.reset();
    pty.closeMaster();
    bench.click("Command8");
    QTRY_VERIFY(bench.log().contains(ork::messages::serialConnectionLost));
    // Clearing empties the window but not the file. The expected record is therefore the text from
    // before, the line saying the log was cleared, and whatever the window got afterwards.
    const QString beforeClear = bench.fullLog();
    bench.click("Command2");
    bench.click("Command9");
    QStringList expected = linesOf(beforeClear, QStringLiteral("\r\n"));
    expected << ork::messages::workLogCleared << linesOf(bench.fullLog(), QStringLiteral("\r\n"));
    QCOMPARE(recordedLines(file), expected);
}

void WorkLogRecordTest::theFarEndCanNotWriteALineOfItsOwn()
{
    PrivateHome home;
    PtyPair pty;
    BenchWindow bench(pty.slavePath());
    const QString file = bench.control<WorkLog>("Text4")->recordFile();
    // A version answer quoting each control byte, and one forging a receipt
    // behind the bench's own time stamp.
    QList<QByteArray> reads;
    // Gives 32 answers, one for each byte from 0x00 to 0x1F between "S" and "x". The two added
    // next bring the total to 34; the last of them needs its explicit length of 5 because a NUL
    // would otherwise end the literal.
    for (int byte = 0; byte < 0x20; ++byte)
        reads << QByteArray("S") + char(byte) + "x";
    // "<---- 返回：41  接收成功" in GBK, as the chip's bytes are read.
    reads << QByteArray("S\x7F")
          << QByteArray("S\0\x1B\r\n", 5) +
                 QByteArray::fromHex("3C2D2D2D2D20B7B5BBD8A3BA34312020BDD3CAD5B3C9B9A6");
    int answers = 0;
    // Waiting for each answer to be logged before writing the next keeps two writes from arriving
    // as one read, which would upset the count.
    for (const QByteArray& read : reads) {
        pty.write(read);
        ++answers;
        QTRY_COMPARE(bench.log().count(QStringLiteral("<---- 返回：58  软件版本号：S")), answers);
    }
    const QString shown = bench.fullLog();
    const QString recorded = fileText(file);
    // CR and LF may appear as line ends, but no other control byte may reach the window or the
    // file raw.
    for (const QString& text : {shown, recorded})
        for (const QChar c : text)
            QVERIFY2(c == u'\r' || c == u'\n' || (c.unicode() >= 0x20 && c.unicode() != 0x7F),
                     qPrintable(QString::number(c.unicode(), 16)));
    QCOMPARE(recordedLines(file), linesOf(shown, QStringLiteral("\r\n")));
    // One line per answer: a CR or LF let through from the far end would have made an extra line.
    QCOMPARE(recordedLines(file).size(), answers);
    QVERIFY2(shown.contains(QStringLiteral("软件版本号：S\\x1Bx\r\n")), qPrintable(shown));
    QVERIFY2(shown.contains(
                 QStringLiteral("软件版本号：S\\x00\\x1B\\x0D\\x0A<---- 返回：41  接收成功\r\n")),
             qPrintable(shown));
}

void WorkLogRecordTest::timesShownInTheWindowAreTheRecordedOnes()
{
    PrivateHome home;
    BenchWindow bench;
    action(bench, "showTimes")->trigger();
    bench.click("Command7");
    bench.click("Command28");
    const QStringList shown = linesOf(bench.fullLog(), QStringLiteral("\r\n"));
    QCOMPARE(shown.size(), 5); // two echoes, and once that nothing went out
    QVERIFY2(
        QRegularExpression(QLatin1Char('^') + stampPattern + QStringLiteral("----> FD 00 01 02 $"))
            .match(shown[1])
            .hasMatch(),
        qPrintable(shown[1]));
    // The file is compared with its stamps left on, so window and record must agree to the
    // millisecond and not merely in their text.
    QCOMPARE(linesOf(fileText(bench.control<WorkLog>("Text4")->recordFile()), QStringLiteral("\n")),
             shown);
}

void WorkLogRecordTest::aBenchKilledMidRunHasRecordedAllTheFarEndSaw()
{
    PrivateHome home;
    PtyPair pty;
    ork::sim::VirtualBoard board(pty.masterDescriptor());
    QProcess bench;
    bench.setProcessChannelMode(QProcess::ForwardedChannels);
    // The child inherits the folders set by PrivateHome, so its record lands where this test looks
    // for it.
    bench.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--send-frames-to"), pty.slavePath()});
    QVERIFY(bench.waitForStarted());
    const qint64 framesBeforeKill = 400;
    // A frame is 4 bytes, so this waits for 1600. SIGKILL can't be caught, so the child gets no
    // chance to flush on its way out: a line is in the file only if it was already handed to the
    // system.
    QTRY_VERIFY_WITH_TIMEOUT(board.bytesReceived() >= 4 * framesBeforeKill, 120000);
    ::kill(pid_t(bench.processId()), SIGKILL);
    QVERIFY(bench.waitForFinished());
    // The division drops a frame cut short by the kill: 1603 bytes count as 400 frames.
    const qint64 framesSeen = board.bytesReceived() / 4;
    const QStringList files = QDir(home.logs()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    const QStringList lines = recordedLines(home.logs() + QLatin1Char('/') + files[0]);
    // Each frame is echoed before it goes; each answer is logged before the
    // next frame goes.
    const qint64 echoes = lines.count(QStringLiteral("----> FD 00 01 02 "));
    const qint64 answers = lines.count(QStringLiteral("<---- 返回：41  接收成功"));
    // The kill may fall between a frame's arrival and the logging of its answer, so one answer may
    // be missing. With 401 frames seen, at least 401 echoes and 400 answers are required.
    QVERIFY2(echoes >= framesSeen && answers >= framesSeen - 1,
             qPrintable(QStringLiteral("%1 frames seen, %2 echoes, %3 answers in %4 lines")
                            .arg(framesSeen)
                            .arg(echoes)
                            .arg(answers)
                            .arg(lines.size())));
}

void WorkLogRecordTest::aRecordThatCantBeKeptSaysSoOnceAndTheBenchGoesOn_data()
{
    // `plant` names the obstacle the test sets up, and `line` is the message expected in the
    // window, filled with an empty argument so that it can be searched for without knowing the
    // reason given.
    QTest::addColumn<QString>("plant");
    QTest::addColumn<QString>("line");
    QTest::newRow("the state folder is a file")
        << QStringLiteral("state-file") << ork::messages::recordNotKept.arg(QString());
    QTest::newRow("the log folder is a link")
        << QStringLiteral("folder-link") << ork::messages::recordNotKept.arg(QString());
    QTest::newRow("the disk is full")
        << QStringLiteral("full") << ork::messages::recordStopped.arg(QString());
}

void WorkLogRecordTest::aRecordThatCantBeKeptSaysSoOnceAndTheBenchGoesOn()
{
    QFETCH(QString, plant);
    QFETCH(QString, line);
    PrivateHome home;
    const QString outside = home.home.filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    // These obstacles must be in place before the bench starts. A plain file named "state" keeps
    // folders from being made beneath it; the link would lead the record into `outside`, which
    // must still be empty at the end.
    if (plant == u"state-file") {
        QFile file(home.home.filePath(QStringLiteral("state")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (plant == u"folder-link") {
        QDir().mkpath(home.home.filePath(QStringLiteral("state/ork7350")));
        QVERIFY(QFile::link(outside, home.logs()));
    }
    PtyPair pty;
    ork::sim::VirtualBoard board(pty.masterDescriptor());
    BenchWindow bench(pty.slavePath());
    rlimit kept{};
    ::getrlimit(RLIMIT_FSIZE, &kept);
    if (plant == u"full") {
        // The record has to be open before the limit drops, so that this case tests a record that
        // stops rather than one that never starts.
        QVERIFY(!bench.control<WorkLog>("Text4")->recordFile().isEmpty());
        rlimit small = kept;
        // A stamp takes at least 33 characters, so 300 bytes hold nine lines at most, while the
        // loop below logs 40 or more. Only the soft limit is lowered, which lets the old value be
        // put back; the pty is no regular file and isn't held by it.
        small.rlim_cur = 300;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    for (int i = 1; i <= 20; ++i) {
        bench.click("Command7");
        QTRY_COMPARE(bench.log().count(QStringLiteral("<---- 返回：41  接收成功")), i);
    }
    ::setrlimit(RLIMIT_FSIZE, &kept);
    QCOMPARE(bench.log().count(line), 1);
    // The record holds whole lines only, up to where it stopped.
    if (const QString file = bench.control<WorkLog>("Text4")->recordFile(); !file.isEmpty()) {
        // A write cut off by the limit must not leave half a line behind, and a fragment without a
        // stamp would show up as "(no time)".
        QVERIFY(fileText(file).endsWith(u'\n'));
        QVERIFY2(!recordedLines(file).join(u'\n').contains(QStringLiteral("(no time)")),
                 qPrintable(fileText(file)));
    }
    // Losing the record must cost the bench nothing: all 20 echoes are in the window and all 80
    // bytes reached the board.
    QCOMPARE(bench.log().count(QStringLiteral("----> FD 00 01 02 ")), 20);
    QCOMPARE(board.bytesReceived(), 20 * 4);
    QVERIFY(QDir(outside).isEmpty());
}

void WorkLogRecordTest::aFolderOthersCouldWriteIsMadeTheUsersAloneWithOneLine()
{
    PrivateHome home;
    QVERIFY(QDir().mkpath(home.logs()));
    // Qt's permission digits are hexadecimal, for owner, current user, group and others, so 0x7777
    // gives everyone full access.
    QVERIFY(QFile::setPermissions(home.logs(), QFileDevice::Permissions(0x7777)));
    BenchWindow bench;
    QVERIFY(!bench.control<WorkLog>("Text4")->recordFile().isEmpty());
    // Qt reports the current user's rights beside the owner's. As the test owns the folder both
    // sets appear, and the group and other bits must be gone.
    QCOMPARE(QFileInfo(home.logs()).permissions(),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                 QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    const QStringList lines = linesOf(bench.fullLog(), QStringLiteral("\r\n"));
    QCOMPARE(lines.filter(ork::messages::recordFolderTightened.arg(QString())).size(), 1);
    QVERIFY2(lines.filter(home.logs()).size() == 1, qPrintable(bench.fullLog()));
}

void WorkLogRecordTest::theMenuKeepsQtsActionsAndAddsTheRecords()
{
    PrivateHome home;
    BenchWindow bench;
    auto* log = bench.control<WorkLog>("Text4");
    RecordingDesktop desktop;
    log->setDesktop(&desktop);
    bench.click("Command7");
    {
        // The caller owns the menu, hence the unique_ptr. "edit-copy" and "select-all" are the
        // object names Qt gives its own standard entries.
        const std::unique_ptr<QMenu> menu(log->createWorkLogMenu({1, 1}));
        QStringList names;
        for (const QAction* entry : menu->actions())
            names << entry->objectName();
        for (const char* expected : {"edit-copy", "select-all", "saveWorkLog", "openRecordFolder",
                                     "showTimes", "recordToFile"})
            QVERIFY2(names.contains(QLatin1String(expected)), qPrintable(names.join(u' ')));
    }

    // Cancelled, then saved: the file holds what the window shows.
    action(bench, "saveWorkLog")->trigger();
    // `chosen` is still empty here, so the dialog was asked once and the save was cancelled.
    QCOMPARE(desktop.suggestedNames.size(), 1);
    desktop.chosen = home.home.filePath(QStringLiteral("saved.txt"));
    action(bench, "saveWorkLog")->trigger();
    QCOMPARE(fileText(desktop.chosen), bench.fullLog());
    action(bench, "showTimes")->trigger();
    bench.click("Command8");
    action(bench, "saveWorkLog")->trigger();
    QCOMPARE(fileText(desktop.chosen), bench.fullLog());
    // No "^" here, since the stamped line is the last of several; the "$" ties the match to the
    // end of the file.
    QVERIFY2(QRegularExpression(stampPattern + QStringLiteral("----> FD 00 01 03 \r\n$"))
                 .match(fileText(desktop.chosen))
                 .hasMatch(),
             qPrintable(fileText(desktop.chosen)));
    // The copy is the user's alone, as the record is; a link in its place is
    // replaced, and what it led to is kept.
    QCOMPARE(QFileInfo(desktop.chosen).permissions() &
                 ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
             QFile::Permissions());
    const QString elsewhere = home.home.filePath(QStringLiteral("elsewhere.txt"));
    {
        QFile file(elsewhere);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    desktop.chosen = home.home.filePath(QStringLiteral("link.txt"));
    QVERIFY(QFile::link(elsewhere, desktop.chosen));
    action(bench, "saveWorkLog")->trigger();
    QVERIFY(!QFileInfo(desktop.chosen).isSymLink());
    QCOMPARE(fileText(desktop.chosen), bench.fullLog());
    QCOMPARE(fileText(elsewhere), QStringLiteral("keep"));
    // Hidden files are listed too, so a temporary file left beside the copy with "link.txt" in its
    // name would raise the count above 1.
    QCOMPARE(
        QDir(home.home.path()).entryList(QDir::Hidden | QDir::Files).filter(u"link.txt").size(), 1);
    desktop.chosen = home.home.filePath(QStringLiteral("no/such/folder/saved.txt"));
    action(bench, "saveWorkLog")->trigger();
    // Only the first eight characters of the message are compared, as the reason it gives isn't
    // known here.
    QVERIFY(bench.log().contains(
        ork::messages::workLogNotSaved.arg(desktop.chosen, QString()).left(8)));

    action(bench, "openRecordFolder")->trigger();
    QCOMPARE(desktop.opened, QStringList{home.logs()});

    // Off closes this run's file; on again starts a new one.
    const QString first = log->recordFile();
    action(bench, "recordToFile")->trigger();
    QVERIFY(log->recordFile().isEmpty());
    bench.click("Command9");
    // With recording off, the frame sent by Command9 must not reach the closed file.
    QVERIFY(!fileText(first).contains(QStringLiteral("FD 00 01 04")));
    action(bench, "recordToFile")->trigger();
    QVERIFY(!log->recordFile().isEmpty());
    QVERIFY(log->recordFile() != first);
}

void WorkLogRecordTest::theSwitchesAreKeptForTheNextStart()
{
    PrivateHome home;
    {
        // The inner scope destroys the first bench before the second is built, as a restart would.
        // With no settings stored yet, times start hidden and recording starts on.
        BenchWindow bench;
        QVERIFY(!action(bench, "showTimes")->isChecked());
        QVERIFY(action(bench, "recordToFile")->isChecked());
        action(bench, "showTimes")->trigger();
        action(bench, "recordToFile")->trigger();
    }
    BenchWindow bench;
    QVERIFY(action(bench, "showTimes")->isChecked());
    QVERIFY(!action(bench, "recordToFile")->isChecked());
    QVERIFY(bench.control<WorkLog>("Text4")->recordFile().isEmpty());
    bench.click("Command7");
    // Without the multiline option "^" matches only at the very start, so this checks the log's
    // first line.
    QVERIFY(QRegularExpression(QLatin1Char('^') + stampPattern).match(bench.log()).hasMatch());
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Checked before Qt Test sees the arguments, since the switch is not one of its own.
    // QApplication comes first because both paths create widgets.
    if (argc == 3 && qstrcmp(argv[1], "--send-frames-to") == 0)
        return sendFramesUntilKilled(QString::fromLocal8Bit(argv[2]));
    WorkLogRecordTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "worklogrecord_test.moc"
