/*
 * Tests a simulated speech board, first as an object inside the test and then as the
 * ork7350-vboard program. In the first form BoardOnPty puts the board on a pty's master, a
 * BenchWindow opens the slave, and the test compares the window's log with the events and chip
 * state on the board's side. In the second form the program runs as its own process and is judged
 * by its printed lines, its answers, its WAV files and its exit code. Tests that need a voice, a
 * second user or a machine without a sound card skip themselves where that is lacking.
 */
#include "board/virtualboard.h"
#include "support/benchwindow.h"
#include "support/boardeventrecorder.h"
#include "support/otheruser.h"
#include "support/ptypair.h"
#include "support/testbytes.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace ork::sim;

using namespace Qt::StringLiterals;

namespace {

const QString initialised = QStringLiteral("<---- 返回：4A  初始化成功回传\r\n");
const QString received = QStringLiteral("<---- 返回：41  接收成功\r\n");
const QString idle = QStringLiteral("<---- 返回：4F  芯片空闲\r\n");

QList<int> frameData(const QByteArray& frame)
{
    QList<int> data;
    // The cast keeps each value between 0 and 255. Where char is signed, FD would otherwise become
    // -3.
    for (const char byte : frame)
        data << quint8(byte);
    return data;
}

// The chip model on the master side of a pty, Form1 on its slave.
struct BoardOnPty {
    // The members are built in the order they are declared, so the pty and the recorder must stay
    // above the board that uses them. The power-up answer is written before a window opens the
    // slave.
    BoardOnPty() : board(pty.masterDescriptor(), &recorder) { board.powerUp(); }
    PtyPair pty;
    BoardEventRecorder recorder;
    VirtualBoard board;
};

// The ork7350-vboard program, and the line to it opened as the bench would.
struct BoardProgram {
    // `inChild` runs in the board's process before it starts (a resource limit).
    explicit BoardProgram(const QStringList& arguments, std::function<void()> inChild = {})
    {
        // The modifier has to be set before the start, because it runs in the child between fork
        // and exec.
        if (inChild)
            process.setChildProcessModifier(inChild);
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ork7350-vboard"),
                      arguments);
        // Leaving early keeps `line` at -1, which is why the tests check it before they go on.
        if (!process.waitForStarted() || !waitForOutput(QStringLiteral("\n"), 10000))
            return;
        const QRegularExpressionMatch listening =
            QRegularExpression(QStringLiteral("^ork7350-vboard: listening on (/dev/pts/[0-9]+)\n"))
                .match(output);
        if (!listening.hasMatch())
            return;
        path = listening.captured(1);
        // This second printed line tells whether speech goes into WAV files, and speaksIntoFiles
        // looks for it in `output`.
        waitForOutput(QStringLiteral("ork7350-vboard: speech"), 10000);
        // O_NOCTTY keeps the pty from becoming the test's controlling terminal, and O_NONBLOCK
        // keeps the open from waiting.
        line = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        // Without raw mode the terminal would change some bytes and echo the board's own answers
        // back to it as input.
        termios raw{};
        ::tcgetattr(line, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(line, TCSANOW, &raw);
    }
    ~BoardProgram()
    {
        if (line >= 0)
            ::close(line);
        // The program gets five seconds to end by itself. If it still runs after that, the
        // QProcess destructor kills it.
        process.terminate();
        process.waitForFinished(5000);
    }
    bool waitForOutput(const QString& text, int milliseconds)
    {
        // `output` keeps everything read so far, so text printed earlier is found at once and text
        // split over two reads is found too. The loop also ends when the process does, which saves
        // waiting out the time for a board that has quit.
        QDeadlineTimer deadline(milliseconds);
        while (!output.contains(text) && !deadline.hasExpired() &&
               process.state() == QProcess::Running) {
            process.waitForReadyRead(50);
            output += QString::fromUtf8(process.readAllStandardOutput());
        }
        return output.contains(text);
    }
    void send(const QByteArray& bytes)
    {
        // A short write fails the test, but QCOMPARE returns only from this function and the
        // caller carries on.
        QCOMPARE(::write(line, bytes.data(), bytes.size()), bytes.size());
    }
    // The lines "wav: file (seconds s)" printed so far.
    QList<std::pair<QString, double>> wavFiles() const
    {
        QList<std::pair<QString, double>> files;
        // A line "    wav: /tmp/a.wav (0.750 s)" gives the pair "/tmp/a.wav" and 0.75. The path
        // ends at the first space.
        static const QRegularExpression wav(QStringLiteral("    wav: (\\S+) \\(([0-9.]+) s\\)"));
        for (auto it = wav.globalMatch(output); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            files.append({match.captured(1), match.captured(2).toDouble()});
        }
        return files;
    }
    bool speaksIntoFiles() const { return output.contains(QStringLiteral("WAV files")); }

    QProcess process;
    QString output;
    QString path;
    int line = -1;
};

bool writeFileFor(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that can't be opened gives the same empty result as an empty file, so callers compare
    // the contents or the size.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A synthesis frame of GBK text.
QByteArray gbkSynthesisFrame(const QString& text)
{
    const QByteArray gbk = QStringEncoder("GBK").encode(text);
    // The 2 stands for the two bytes between the length field and the text. 合成 gives 4 + 2, so the
    // frame starts FD 00 06 01 01.
    const int length = int(gbk.size()) + 2;
    return QByteArray::fromHex("FD") + char(length >> 8) + char(length & 0xFF) +
           QByteArray::fromHex("0101") + gbk;
}

// A text far longer than a second, a second into its speech.
bool speakForASecond(BoardProgram& board)
{
    // The sentence has 14 characters of two bytes each. Twenty of them make 560 bytes, which fit
    // into one frame.
    board.send(gbkSynthesisFrame(QStringLiteral("欢迎观看语音合成芯片的演示。").repeated(20)));
    // The second is counted from the printed line, not from the write, so a slow start does not
    // shorten the speech.
    if (!board.waitForOutput(QStringLiteral("speaks"), 5000))
        return false;
    QTest::qWait(1000);
    return true;
}

} // namespace

class VirtualBoardTest : public QObject {
    Q_OBJECT
private slots:
    void controlButtonsShowTheBoardsAnswers();
    void asleepTheBoardAnswersOnlyTheWakeUp();
    void synthesisIsAnsweredThenIdleWhenSpeakingEnds();
    void theLongestFrameReachesTheBoardWhole();
    void theProgramPrintsItsPathAndOneLinePerFrame();
    void theProgramAnswersOnASerialDeviceGivenToIt();
    void wavFilesAreCreatedAnewAndNeverThroughALink();
    void aFolderOfAnotherUserOrThroughALinkIsRefused();
    void aTerminatedBoardFinishesItsWavFile();
    void aWavTheDiskCantTakeIsRemovedAndSaysSo();
    void speechCutByStopEndsItsWavFileThere();
    void aScriptTheVoiceDoesNotSpeakIsReadAsAPause();
    void withoutASoundCardItSaysOnceThatItSpeaksSilently();
    void badNumbersOnTheCommandLineAreRefusedInOneLine_data();
    void badNumbersOnTheCommandLineAreRefusedInOneLine();
};

void VirtualBoardTest::controlButtonsShowTheBoardsAnswers()
{
    // The board lives in this process and thread, so its answers come only while a QTRY macro runs
    // the event loop.
    BoardOnPty line;
    QVERIFY(line.pty.isValid());
    BenchWindow bench(line.pty.slavePath());
    QVERIFY(bench.messages.shown.isEmpty());
    // The power-up answer waited on the line until the bench opened it.
    QTRY_COMPARE(bench.log(), initialised);

    bench.click("Command7");
    // The expected log grows with each step and is compared whole, so an extra or misplaced answer
    // fails as well as a missing one.
    QString log = initialised + echo("FD000102") + received;
    QTRY_COMPARE(bench.log(), log);

    bench.click("Command28");
    log += echo("FD000121") + received + idle;
    QTRY_COMPARE(bench.log(), log);
}

void VirtualBoardTest::asleepTheBoardAnswersOnlyTheWakeUp()
{
    BoardOnPty line;
    BenchWindow bench(line.pty.slavePath());
    QTRY_COMPARE(bench.log(), initialised);
    bench.click("Command5");
    QString log = initialised + echo("FD000122") + received;
    QTRY_COMPARE(bench.log(), log);

    // Each frame is at the board before the next is sent, so an answer
    // would stand between their echoes.
    for (const char* button : {"Command7", "Command28"}) {
        // The count is taken before the click. One more event then proves that this very frame has
        // reached the board.
        const qsizetype seen = line.recorder.events.size();
        bench.click(button);
        QTRY_COMPARE(line.recorder.events.size(), seen + 1);
        QCOMPARE(line.recorder.events.last().kind, BoardEvent::Kind::IgnoredAsleep);
    }
    bench.click("Command11");
    // Echoes of the two ignored frames stand next to each other, and only the wake-up frame is
    // followed by an answer.
    log += echo("FD000102") + echo("FD000121") + echo("FD0001FF") + received;
    QTRY_COMPARE(bench.log(), log);
    QVERIFY(!line.board.chip().isAsleep());
}

void VirtualBoardTest::synthesisIsAnsweredThenIdleWhenSpeakingEnds()
{
    BoardOnPty line;
    BenchWindow bench(line.pty.slavePath());
    QTRY_COMPARE(bench.log(), initialised);
    // Length 7 is two bytes before the text, one for "A" and four for 合成.
    bench.window->SendFrameData(frameData(QByteArray::fromHex("FD0007010141BACFB3C9")));
    const QString answered = initialised + echo("FD0007010141BACFB3C9") + received;
    QTRY_COMPARE(bench.log(), answered);
    // The answer comes when the frame is taken, not when the speech is over, so the chip must
    // still be speaking here.
    QVERIFY(line.board.chip().isSpeaking());
    // This refers into the recorder's list, where a later event could move the storage. It is read
    // before the event loop runs again.
    const BoardEvent& frame = line.recorder.events.last();
    QCOMPARE(frame.text, QStringLiteral("A合成"));
    QCOMPARE(frame.encoding, 1);
    // Three characters at the default speed: 750 ms on the board's clock.
    QTRY_COMPARE_WITH_TIMEOUT(bench.log(), answered + idle, 5000);
    QVERIFY(!line.board.chip().isSpeaking());
}

void VirtualBoardTest::theLongestFrameReachesTheBoardWhole()
{
    BoardOnPty line;
    BenchWindow bench(line.pty.slavePath());
    // 4091 letters and two bytes make 4093, or 0FFD. With FD and the length field the frame is
    // 4096 bytes long.
    QByteArray frame = QByteArray::fromHex("FD0FFD0101") + QByteArray(4091, 'a');
    bench.window->SendFrameData(frameData(frame));
    QTRY_VERIFY(bench.log().endsWith(received));
    const BoardEvent& event = line.recorder.events.last();
    QCOMPARE(event.kind, BoardEvent::Kind::Frame);
    QCOMPARE(event.frameSize, 4096);
    QCOMPARE(event.text, QString(4091, QLatin1Char('a')));
    // The byte count rules out a part that was sent twice or stray bytes around the frame.
    QCOMPARE(line.board.bytesReceived(), 4096);
}

void VirtualBoardTest::theProgramPrintsItsPathAndOneLinePerFrame()
{
    QTemporaryDir wavs;
    QProcess board;
    board.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ork7350-vboard"),
                {QStringLiteral("--wav-dir"), wavs.path()});
    QVERIFY2(board.waitForStarted(), qPrintable(board.errorString()));
    QString output;
    // Both opening lines must be complete, because the path is taken from the first and the kind
    // of speech from the second. Each try adds to `output`, so nothing that was read is lost.
    QTRY_VERIFY_WITH_TIMEOUT(
        (output += QString::fromUtf8(board.readAllStandardOutput())).count(QLatin1Char('\n')) >= 2,
        10000);
    const QStringList start = output.split(QLatin1Char('\n'));
    const QRegularExpressionMatch path =
        QRegularExpression(QStringLiteral("^ork7350-vboard: listening on (/dev/pts/[0-9]+)$"))
            .match(start[0]);
    QVERIFY2(path.hasMatch(), qPrintable(start[0]));
    // A build without a voice still answers and prints its lines. Only the WAV checks at the end
    // are skipped for it.
    const bool speaks = start[1].contains(QStringLiteral("WAV files"));

    {
        // The block closes the window, and with it the port, before the board is told to end.
        BenchWindow bench(path.captured(1));
        QVERIFY(bench.messages.shown.isEmpty());
        QTRY_COMPARE(bench.log(), initialised);
        bench.click("Command7");
        QTRY_COMPARE(bench.log(), initialised + echo("FD000102") + received);
        bench.window->SendFrameData(frameData(QByteArray::fromHex("FD0007010141BACFB3C9")));
        QTRY_VERIFY(bench.log().endsWith(received));
        QTRY_VERIFY_WITH_TIMEOUT(
            (output += QString::fromUtf8(board.readAllStandardOutput()))
                .contains(
                    QStringLiteral("synthesis GBK \"A合成\", no tags, speaks 0.750 s -> 41\n")),
            5000);
        QVERIFY2(output.contains(QStringLiteral("  stop -> 41\n")), qPrintable(output));
        // The line about the file is awaited before the board is terminated, so the WAV checked
        // below is one that ended normally.
        if (speaks)
            QTRY_VERIFY_WITH_TIMEOUT(
                (output += QString::fromUtf8(board.readAllStandardOutput())).contains("wav: "),
                20000);
    }
    board.terminate();
    QVERIFY(board.waitForFinished(5000));
    if (!speaks)
        QSKIP("ork7350-vboard built without espeak-ng: no WAV to check");
    QFile wav(QDir(wavs.path()).filePath(QStringLiteral("utterance-000001.wav")));
    QVERIFY(wav.open(QIODevice::ReadOnly));
    // A plain WAV header is 44 bytes long: "RIFF", a size, "WAVEfmt " and the format fields, then
    // the data size.
    const QByteArray header = wav.read(44);
    QVERIFY(header.startsWith("RIFF") && header.mid(8, 8) == "WAVEfmt ");
    QVERIFY(wav.size() > 44 + 2000); // some speech, not just a header
}

void VirtualBoardTest::theProgramAnswersOnASerialDeviceGivenToIt()
{
    // The slave of a pty stands in for a USB-serial adapter; the test is the far end.
    PtyPair cable;
    QProcess board;
    board.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ork7350-vboard"),
                {QStringLiteral("--silent"), QStringLiteral("--baud"), QStringLiteral("115200"),
                 cable.slavePath()});
    QVERIFY(board.waitForStarted());
    // The board sends its power-up answer without being asked, as soon as it has the device.
    QCOMPARE(cable.readAtLeast(1, std::chrono::seconds(10)), QByteArray("\x4A"));
    // fromHex skips the space. The status query is complete and is answered with 41 and 4F, while
    // the stop frame lacks its last byte and must not be answered yet.
    cable.write(QByteArray::fromHex("FD000121 FD0001"));
    QCOMPARE(cable.readAtLeast(2, std::chrono::seconds(5)), QByteArray::fromHex("414F"));
    // This byte completes the frame begun in the write before, so the board has to keep a partial
    // frame between reads.
    cable.write(QByteArray::fromHex("02"));
    QCOMPARE(cable.readAtLeast(1, std::chrono::seconds(5)), QByteArray::fromHex("41"));
    QString output;
    QTRY_VERIFY((output += QString::fromUtf8(board.readAllStandardOutput()))
                    .contains(QStringLiteral("  stop -> 41\n")));
    QVERIFY(output.startsWith(QStringLiteral("ork7350-vboard: listening on ") + cable.slavePath() +
                              QLatin1Char('\n')));
    board.terminate();
    QVERIFY(board.waitForFinished(5000));
}

void VirtualBoardTest::wavFilesAreCreatedAnewAndNeverThroughALink()
{
    QTemporaryDir wavs;
    const QDir folder(wavs.path());
    // A link planted where the first file goes, and a file of an earlier run.
    QVERIFY(writeFileFor(folder.filePath(QStringLiteral("victim")), "keep"));
    // Writing through this link would overwrite "victim", whose contents are checked at the end.
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("victim")),
                        folder.filePath(QStringLiteral("utterance-000001.wav"))));
    QVERIFY(writeFileFor(folder.filePath(QStringLiteral("utterance-000002.wav")), "earlier run"));

    BoardProgram board({QStringLiteral("--wav-dir"), wavs.path()});
    QVERIFY(board.line >= 0);
    if (!board.speaksIntoFiles())
        QSKIP("ork7350-vboard built without espeak-ng: no WAV to check");
    board.send(gbkSynthesisFrame(QStringLiteral("合成")));
    board.send(gbkSynthesisFrame(QStringLiteral("演示")));
    // Numbers 1 and 2 are taken by the link and the old file, so the two utterances go to 3 and 4.
    QVERIFY2(board.waitForOutput(QStringLiteral("utterance-000004.wav"), 20000),
             qPrintable(board.output));
    QCOMPARE(readFile(folder.filePath(QStringLiteral("victim"))), QByteArray("keep"));
    QCOMPARE(readFile(folder.filePath(QStringLiteral("utterance-000002.wav"))),
             QByteArray("earlier run"));
    const auto files = board.wavFiles();
    QCOMPARE(files.size(), 2);
    QCOMPARE(files[0].first, folder.filePath(QStringLiteral("utterance-000003.wav")));
    QVERIFY(readFile(files[0].first).startsWith("RIFF"));
    // The link must still be there as well: the board neither follows it nor replaces it with a
    // file.
    QVERIFY(QFileInfo(folder.filePath(QStringLiteral("utterance-000001.wav"))).isSymLink());
}

// Folders someone else chose or could change, planted for the board: each is
// refused in one line before the board says where it listens, and nothing is
// written there.
void VirtualBoardTest::aFolderOfAnotherUserOrThroughALinkIsRefused()
{
    const auto other = ork::test::OtherUser::find();
    if (!other)
        QSKIP("needs root and setpriv: a second user plants the folders");
    QTemporaryDir parent;
    const QDir top(parent.path());
    // QTemporaryDir lets only its owner in. Mode 01777 lets the second user create entries here,
    // as in /tmp, while the sticky bit stops users from removing what others own.
    QVERIFY(::chmod(QFile::encodeName(parent.path()).constData(), 01777) == 0);
    const QString mine = top.filePath(QStringLiteral("mine"));
    QVERIFY(top.mkdir(QStringLiteral("mine")));
    QVERIFY(QFile::link(mine, top.filePath(QStringLiteral("link"))));
    const QString shared = top.filePath(QStringLiteral("shared"));
    QVERIFY(top.mkdir(QStringLiteral("shared")));
    // This folder is both owned by someone else and open to all, while "theirs" below is writable
    // by its owner alone. Ownership by itself must be enough for a refusal.
    QVERIFY(::chown(QFile::encodeName(shared).constData(), other->uid, other->gid) == 0);
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 0777) == 0);
    const QString theirs = top.filePath(QStringLiteral("theirs"));
    // Run as the second user, so that the folder and the link after it belong to that user.
    QVERIFY(other->run(QStringLiteral("mkdir -m 0755 ") + theirs));
    QVERIFY(other->run(QStringLiteral("ln -s %1 %2").arg(mine, top.filePath(u"theirlink"_s))));

    // A slash or a dot after a link makes the system follow it, so a look at the last name alone
    // would see an ordinary folder. The rows put links at the end, in the middle and behind "..".
    const struct {
        const char* name;
        QString path;
        QString untouched; // the folder the path would reach
        bool asOtherUser = false;
    } cases[] = {
        {"another user's folder anyone can write", shared, shared},
        {"another user's folder, 0755", theirs, theirs},
        {"root's folder, for another user", mine, mine, true},
        {"a link to my folder, with a slash", top.filePath(u"link/"_s), mine},
        {"a link to my folder, then a dot", top.filePath(u"link/."_s), mine},
        {"a link in the middle", top.filePath(u"link/out"_s), mine},
        {"a link of another user", top.filePath(u"theirlink"_s), mine},
        {"a link reached through ..", top.filePath(u"mine/../link/out"_s), mine},
        {"a missing folder inside another user's", top.filePath(u"theirs/new"_s), theirs},
    };
    const QString board = QCoreApplication::applicationDirPath() + u"/ork7350-vboard"_s;
    for (const auto& c : cases) {
        QProcess process;
        // Dropping the user, the group and the extra groups leaves the board with none of root's
        // identity, and root's folder is then a stranger's.
        if (c.asOtherUser)
            process.start(u"setpriv"_s, {QStringLiteral("--reuid=%1").arg(other->uid),
                                         QStringLiteral("--regid=%1").arg(other->gid),
                                         u"--clear-groups"_s, board, u"--wav-dir"_s, c.path});
        else
            process.start(board, {u"--wav-dir"_s, c.path});
        // A board that accepted the folder would go on listening and fail here after ten seconds.
        QVERIFY2(process.waitForFinished(10000), c.name);
        QVERIFY2(process.exitCode() == 1, c.name);
        const QString error = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(error.startsWith(QStringLiteral("ork7350-vboard: refusing %1: ").arg(c.path)) &&
                     error.count(QLatin1Char('\n')) == 1,
                 qPrintable(c.name + (u": "_s + error)));
        // Even the "listening on" line is missing, so the folder is checked before the board
        // offers its line.
        QVERIFY2(QString::fromUtf8(process.readAllStandardOutput()).isEmpty(), c.name);
        // A folder created through the link, such as "link/out", would show up inside `mine`.
        QVERIFY2(QDir(c.untouched).isEmpty(), c.name);
    }
}

// Ended by SIGTERM while speaking, the board finishes the WAV file it was
// writing: it holds the speech up to then, with a header that says so.
void VirtualBoardTest::aTerminatedBoardFinishesItsWavFile()
{
    QTemporaryDir wavs;
    BoardProgram board({QStringLiteral("--wav-dir"), wavs.path()});
    QVERIFY(board.line >= 0);
    if (!board.speaksIntoFiles())
        QSKIP("ork7350-vboard built without espeak-ng: no WAV to check");
    QVERIFY(speakForASecond(board));
    board.process.terminate();
    QVERIFY(board.process.waitForFinished(20000));
    // The last lines are printed while the board shuts down, after waitForOutput has stopped
    // reading. They are added here so that wavFiles can see them.
    board.output += QString::fromUtf8(board.process.readAllStandardOutput());
    const auto files = board.wavFiles();
    QCOMPARE(files.size(), 1);
    // Speech was cut about one second in. The bounds allow for a slow machine but still exclude
    // the full text.
    QVERIFY2(files[0].second >= 0.5 && files[0].second < 4, qPrintable(board.output));
    const QByteArray wav = readFile(files[0].first);
    QVERIFY(wav.size() > 44);
    // Bytes 40 to 43 hold the data size, lowest byte first. It must match what follows the 44
    // header bytes.
    QCOMPARE(qint64(qFromLittleEndian<quint32>(wav.constData() + 40)), wav.size() - 44);
}

// The disk takes 60,000 bytes of each file: a long utterance's WAV is not
// left cut short with a header claiming more; short ones before and after
// are whole.
void VirtualBoardTest::aWavTheDiskCantTakeIsRemovedAndSaysSo()
{
    QTemporaryDir wavs;
    // The limit holds for each file the board writes. Going over it raises SIGXFSZ, which ends a
    // process that does not ignore or handle it, and otherwise the write fails. The third text
    // shows that the board goes on.
    BoardProgram board({QStringLiteral("--wav-dir"), wavs.path()}, [] {
        const rlimit room{60000, 60000};
        ::setrlimit(RLIMIT_FSIZE, &room);
    });
    QVERIFY(board.line >= 0);
    if (!board.speaksIntoFiles())
        QSKIP("ork7350-vboard built without espeak-ng: no WAV to check");
    const QStringList texts{QStringLiteral("合"), QStringLiteral("欢迎观看语音合成芯片的演示。"),
                            QStringLiteral("成")};
    // Counts the utterances that are settled, either by a "wav:" line or by a notice that the file
    // was removed. After the second text that is one of each, so 2.
    const auto filesTold = [&] {
        board.output += QString::fromUtf8(board.process.readAllStandardOutput());
        return board.wavFiles().size() + board.output.count(QStringLiteral("the file is removed"));
    };
    for (int i = 0; i < texts.size(); ++i) {
        board.send(gbkSynthesisFrame(texts[i]));
        // Each text is settled before the next is sent, so the failure can only belong to the
        // utterance that caused it.
        QTRY_VERIFY2_WITH_TIMEOUT(filesTold() == i + 1, qPrintable(board.output), 20000);
    }
    QCOMPARE(board.output.count(QStringLiteral("the file is removed")), 1);
    const QString removed = QDir(wavs.path()).filePath(QStringLiteral("utterance-000002.wav"));
    QVERIFY2(board.output.contains(QStringLiteral("ork7350-vboard: can't write %1: ").arg(removed)),
             qPrintable(board.output));
    QVERIFY(!QFile::exists(removed));
    // The short texts on both sides of the long one must have whole files, with a data size that
    // matches.
    const auto files = board.wavFiles();
    QCOMPARE(files.size(), 2);
    for (const auto& [name, seconds] : files) {
        const QByteArray wav = readFile(name);
        QVERIFY(wav.size() > 44);
        QCOMPARE(qint64(qFromLittleEndian<quint32>(wav.constData() + 40)), wav.size() - 44);
    }
}

void VirtualBoardTest::speechCutByStopEndsItsWavFileThere()
{
    QTemporaryDir wavs;
    BoardProgram board({QStringLiteral("--wav-dir"), wavs.path()});
    QVERIFY(board.line >= 0);
    if (!board.speaksIntoFiles())
        QSKIP("ork7350-vboard built without espeak-ng: no WAV to check");
    QVERIFY(speakForASecond(board));
    board.send(QByteArray::fromHex("FD000102"));
    // The file's line is printed once the file is finished, so its length and header can be read
    // from here on.
    QVERIFY2(board.waitForOutput(QStringLiteral("wav: "), 20000), qPrintable(board.output));
    const auto files = board.wavFiles();
    QCOMPARE(files.size(), 1);
    // The "speaks" line was printed when the speech began and gives the length of the whole text.
    // It is only printed for comparison and not checked.
    const QRegularExpressionMatch whole =
        QRegularExpression(QStringLiteral("speaks ([0-9.]+) s")).match(board.output);
    std::printf("speech stopped after 1 s of %s s: its WAV holds %.3f s\n",
                qPrintable(whole.captured(1)), files[0].second);
    // Cut a second in: well short of the whole text, generous for a loaded machine.
    QVERIFY2(files[0].second >= 0.5 && files[0].second < 4, qPrintable(board.output));
    const qint64 size = QFileInfo(files[0].first).size();
    const QByteArray header = readFile(files[0].first).first(44);
    // Byte 24 holds the sample rate. At two bytes a sample, (size - 44) / 2 is the number of
    // samples. With 22050 samples a second, the tolerance would be 22.05 + 1, or about 23 samples.
    const quint32 rate = qFromLittleEndian<quint32>(header.constData() + 24);
    // The printed length is to the millisecond; the header's data size is the file's.
    QVERIFY(std::abs(double(size - 44) / 2 - files[0].second * rate) <= rate / 1000.0 + 1);
    QCOMPARE(qint64(qFromLittleEndian<quint32>(header.constData() + 40)), size - 44);
}

void VirtualBoardTest::aScriptTheVoiceDoesNotSpeakIsReadAsAPause()
{
    QTemporaryDir wavs;
    BoardProgram board({QStringLiteral("--wav-dir"), wavs.path()});
    QVERIFY(board.line >= 0);
    if (!board.speaksIntoFiles())
        QSKIP("ork7350-vboard built without espeak-ng: nothing reaches a voice");
    // U+0CE7, a Kannada digit, in UTF-16LE: libespeak-ng read freed memory on it.
    board.send(QByteArray::fromHex("FD00040103E70C"));
    // A WAV line is expected even though nothing in the text can be spoken: the character takes
    // its turn as silence.
    QVERIFY2(board.waitForOutput(QStringLiteral("wav: "), 20000), qPrintable(board.output));
    // A later query that is still handled shows that the program survived the character and goes
    // on reading its line.
    board.send(QByteArray::fromHex("FD000121"));
    QVERIFY2(board.waitForOutput(QStringLiteral("status query"), 5000), qPrintable(board.output));
    QCOMPARE(board.process.state(), QProcess::Running);
}

// As `--demo` starts it: to the sound card. With no card and no sound
// server, one line says so, and what the player would print for each
// phrase is never printed.
void VirtualBoardTest::withoutASoundCardItSaysOnceThatItSpeaksSilently()
{
    QFile cards(QStringLiteral("/proc/asound/cards"));
    // A card is listed as a line like " 0 [Name". The multiline option lets ^ match at the start
    // of each line. A missing file counts as no card.
    if (cards.open(QIODevice::ReadOnly) &&
        QRegularExpression(QStringLiteral("^ *[0-9]+ \\["), QRegularExpression::MultilineOption)
            .match(QString::fromLocal8Bit(cards.readAll()))
            .hasMatch())
        QSKIP("this machine has a sound card");
    QTemporaryDir runtime;
    QProcess board;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without this variable, and with an empty runtime folder, a sound server of the user running
    // the test can't be found.
    environment.remove(QStringLiteral("PULSE_SERVER"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    board.setProcessEnvironment(environment);
    board.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ork7350-vboard"));
    QVERIFY2(board.waitForStarted(), qPrintable(board.errorString()));
    QString output;
    QTRY_VERIFY_WITH_TIMEOUT(
        (output += QString::fromUtf8(board.readAllStandardOutput())).count(u'\n') >= 2, 10000);
    const QString path = QRegularExpression(QStringLiteral("listening on (/dev/pts/[0-9]+)"))
                             .match(output)
                             .captured(1);
    QVERIFY2(!path.isEmpty(), qPrintable(output));
    {
        BenchWindow bench(path);
        QTRY_COMPARE(bench.log(), initialised);
        // Two phrases are needed: a message repeated for each phrase would then be counted twice
        // below.
        for (int phrase = 0; phrase < 2; ++phrase)
            bench.window->SendFrameData(frameData(gbkSynthesisFrame(QStringLiteral("你好"))));
        QTRY_VERIFY_WITH_TIMEOUT((output += QString::fromUtf8(board.readAllStandardOutput()))
                                         .count(QStringLiteral("speaks 0.500 s")) == 2,
                                 10000);
    }
    board.terminate();
    QVERIFY(board.waitForFinished(5000));
    // Takes in what was printed up to the end, so that a late repeat is counted too.
    output += QString::fromUtf8(board.readAllStandardOutput());
    QCOMPARE(output.count(QStringLiteral("speaks silently")), 1);
    QVERIFY2(output.contains(QStringLiteral("ork7350-vboard: speech off (no sound card or sound "
                                            "server here: the board speaks silently)\n")),
             qPrintable(output));
    // Complaints from an audio player would arrive here, so the error output has to stay empty.
    const QString errors = QString::fromLocal8Bit(board.readAllStandardError());
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
}

void VirtualBoardTest::badNumbersOnTheCommandLineAreRefusedInOneLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    const QString pace = QStringLiteral("--chars-per-second");
    const QString reportBytes = QStringLiteral("--output-report-bytes");
    const QString uhid = QStringLiteral("--uhid");
    // The refused value is put in place of %1, so the row for -4 expects the message to end in
    // "-4" within quotes.
    const QString needsAPace =
        QStringLiteral("--chars-per-second needs a number above 0, not \"%1\"");
    QTest::newRow("pace 0") << QStringList{pace, QStringLiteral("0")} << needsAPace.arg(0);
    QTest::newRow("pace below 0") << QStringList{pace, QStringLiteral("-4")} << needsAPace.arg(-4);
    QTest::newRow("pace not a number")
        << QStringList{pace, QStringLiteral("fast")} << needsAPace.arg(QStringLiteral("fast"));
    // Refused before /dev/uhid is opened, so no root is needed to see it.
    QTest::newRow("no output report bytes") << QStringList{uhid, reportBytes, QStringLiteral("0")}
                                            << QStringLiteral("bad output report length 0");
    // The longest frame is 4096 bytes, so 4097 is the first length over the limit, as 0 is the
    // first below it.
    QTest::newRow("output reports beyond the longest frame")
        << QStringList{uhid, reportBytes, QStringLiteral("4097")}
        << QStringLiteral("bad output report length 4097");
    QTest::newRow("an empty WAV folder") << QStringList{QStringLiteral("--wav-dir"), QString()}
                                         << QStringLiteral("--wav-dir needs a folder");
}

void VirtualBoardTest::badNumbersOnTheCommandLineAreRefusedInOneLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QProcess board;
    // With --silent first, the result does not depend on a voice or a sound card.
    board.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ork7350-vboard"),
                QStringList{QStringLiteral("--silent")} + arguments);
    // The board must end by itself. If it accepted the value, it would keep running and this wait
    // would fail.
    QVERIFY(board.waitForFinished(10000));
    QCOMPARE(board.exitStatus(), QProcess::NormalExit);
    QCOMPARE(board.exitCode(), 1);
    // The whole error output is compared, so a second line or a usage text would fail the row.
    QCOMPARE(QString::fromUtf8(board.readAllStandardError()),
             QStringLiteral("ork7350-vboard: %1\n").arg(error));
}

QTEST_MAIN(VirtualBoardTest)
#include "vboard_test.moc"
