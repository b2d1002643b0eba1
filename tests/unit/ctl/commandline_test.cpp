/*
 * Checks the way from command words to the bytes of a frame: parseCommandLine turns words into a
 * request, and planFrames turns that request and its text into frames, each paired with what to
 * await after it. Lines inside a run come in through parseRunLine, which starts from the request
 * of the run itself. Bad words must fail in the parser, while bad content, such as a wrong hex
 * digit or a missing code table, passes the parser and must fail in the plan. The plan cases take
 * their code table from the folder of the test binary.
 */
#include "ctl/frameplan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

using namespace ork::ctl;

using Words = std::vector<const char*>;

// Puts the program name in front, because parseCommandLine expects a full argument list, so the
// tests write only the words a user would type. The words are read as UTF-8, which the Chinese
// literals below depend on.
ork::ctl::CommandLine parse(const Words& words)
{
    QStringList arguments{QStringLiteral("ork7350ctl")};
    for (const char* word : words)
        arguments << QString::fromUtf8(word);
    return parseCommandLine(arguments);
}

// The table is looked up beside the running test binary through /proc/self/exe, so the result
// doesn't depend on the working directory. This works only where /proc exists, as on Linux;
// read_symlink throws otherwise.
QString builtCodeTable()
{
    const auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    return QString::fromStdString((folder / "GBKToBig5AndUnicode.dat").string());
}

TEST(CtlCommandLine, ChoosesTheLinkAsTheWindowNumbersItsPorts)
{
    // Without --port the request falls back to port number 1 with an empty device. A COMn name
    // sets the number, in lower case too, and other names go to device unchanged.
    EXPECT_EQ(parse({"stop"}).request.link.serial.portNumber, 1);
    EXPECT_TRUE(parse({"stop"}).request.link.serial.device.isEmpty());
    EXPECT_EQ(parse({"--port", "com7", "stop"}).request.link.serial.portNumber, 7);
    EXPECT_EQ(parse({"--port", "/dev/ttyUSB0", "stop"}).request.link.serial.device, "/dev/ttyUSB0");
    // COM21 is no entry of the list: taken as a device name.
    EXPECT_EQ(parse({"--port", "COM21", "stop"}).request.link.serial.device, "COM21");
    EXPECT_EQ(parse({"--baud", "115200", "stop"}).request.link.serial.baudRate, 115200);
    EXPECT_TRUE(parse({"--usb", "stop"}).request.link.usb);
    // The option is in seconds and may have a fraction, while the request holds milliseconds: 0.25
    // becomes 250.
    EXPECT_EQ(parse({"--timeout", "0.25", "stop"}).request.timeout, std::chrono::milliseconds(250));
}

TEST(CtlCommandLine, RefusesWhatItCanNotSendInOneClearLine)
{
    // Each row pairs the words with a piece of the message they must cause. Only a piece is
    // compared, so the rest of the wording can change without touching the table.
    const std::pair<Words, const char*> refused[] = {
        {{}, "no command"},
        {{"sing"}, "unknown command \"sing\""},
        {{"say"}, "no text to send"},
        {{"say", "--file", "a.txt", "text"}, "not both"},
        {{"stop", "now"}, "stop takes no arguments"},
        {{"--usb", "--port", "COM1", "stop"}, "not both"},
        {{"--baud", "19200", "stop"}, "--baud takes"},
        {{"--timeout", "0", "stop"}, "--timeout takes"},
        {{"--encoding", "latin1", "say", "a"}, "unknown encoding \"latin1\""},
        {{"--with-header", "say", "a"}, "--with-header is for hex"},
        {{"cache", "store", "16", "a"}, "section 0 to 15"},
        {{"cache", "play", "0"}, "repeats 1 to 15"},
        {{"tag", "volume", "11"}, "0 to 10"},
        // A negative number is a value out of range, not an option.
        {{"tag", "volume", "-1"}, "tag volume takes 0 to 10, not \"-1\""},
        {{"tag", "tone", "-10"}, "tag tone takes 0 to 10, not \"-10\""},
        {{"cache", "store", "-1", "a"}, "section 0 to 15, not \"-1\""},
        {{"cache", "play", "-3"}, "repeats 1 to 15, not \"-3\""},
        {{"run"}, "run reads its commands from -"},
        {{"--keep-going", "stop"}, "--keep-going is for run"},
        {{"tag", "speaker", "Nobody"}, "unknown speaker"},
        {{"--bogus", "stop"}, "bogus"},
        {{"--port", "", "stop"}, "--port needs a device or COMn"},
        {{"--input-encoding", "latin1", "say", "-"}, "unknown --input-encoding \"latin1\""},
        {{"--deadline", "0", "wait"}, "--deadline takes"},
        {{"ports", "all"}, "ports takes no arguments"},
        {{"--log", "", "stop"}, "--log needs"},
    };
    for (const auto& [words, problem] : refused) {
        const CommandLine line = parse(words);
        EXPECT_EQ(line.status, CommandLine::Status::Error) << problem;
        EXPECT_TRUE(line.error.contains(QString::fromUtf8(problem))) << line.error.toStdString();
        // The message has to stay on one line, so a parser error that spans several lines fails
        // here even if it contains the right words.
        EXPECT_FALSE(line.error.contains(QLatin1Char('\n'))) << problem;
    }
}

TEST(CtlCommandLine, HelpListsTheCommandsAndEveryExitStatus)
{
    const CommandLine line = parse({"--help"});
    ASSERT_EQ(line.status, CommandLine::Status::Help);
    for (const char* word : {"say", "query", "wait", "ports", "hex", "cache store", "tag speaker",
                             "--no-wait", "--json", "--timeout", "--deadline", "--dry-run",
                             "--input-encoding", "--log", "130 SIGINT", "143 SIGTERM", "SIGHUP"})
        EXPECT_TRUE(line.help.contains(QLatin1String(word))) << word;
    // The pattern wants the number at the start of a help line, indented by two spaces and
    // followed by two more. A digit elsewhere, such as the 1 in "130 SIGINT", therefore doesn't
    // count as a listed status.
    for (const ExitCode code :
         {ExitCode::Ok, ExitCode::BadInput, ExitCode::LinkUnavailable, ExitCode::Refused,
          ExitCode::NoAnswer, ExitCode::LinkLost, ExitCode::Hangup})
        EXPECT_TRUE(line.help.contains(QStringLiteral("\n  %1  ").arg(int(code)))) << int(code);
}

TEST(CtlCommandLine, ARunLineIsReadWithTheRunsOptions)
{
    const CommandLine run = parse(
        {"--port", "/dev/ttyUSB1", "--baud", "115200", "--encoding", "big5", "--json", "run", "-"});
    // Stops the test here on failure, since every parseRunLine call below builds on run.request.
    ASSERT_EQ(run.status, CommandLine::Status::Run) << run.error.toStdString();
    EXPECT_EQ(run.request.command, Command::Run);
    EXPECT_EQ(run.request.textFile, u"-"_qs);

    // The line names no port, baud rate, encoding or JSON option, so the values checked below can
    // only come from the run's request. The quotes keep the space inside one argument.
    const CommandLine say = parseRunLine(run.request, u"say \"合 成\""_qs);
    ASSERT_EQ(say.status, CommandLine::Status::Run) << say.error.toStdString();
    EXPECT_EQ(say.request.text, u"合 成"_qs);
    EXPECT_EQ(say.request.encoding, ork::TextEncoding::Big5);
    EXPECT_EQ(say.request.link.serial.device, u"/dev/ttyUSB1"_qs);
    EXPECT_EQ(say.request.link.serial.baudRate, 115200);
    EXPECT_TRUE(say.request.json);
    // A line's own options hold for it alone.
    const CommandLine gbk = parseRunLine(run.request, u"--encoding gbk --no-wait say 合成"_qs);
    ASSERT_EQ(gbk.status, CommandLine::Status::Run) << gbk.error.toStdString();
    EXPECT_EQ(gbk.request.encoding, ork::TextEncoding::Gbk);
    EXPECT_FALSE(gbk.request.wait);
    EXPECT_EQ(parseRunLine(run.request, u"tag volume -1"_qs).error,
              u"tag volume takes 0 to 10, not \"-1\""_qs);

    // The port, the log and the deadline are settled once for the run, so a line may not set them
    // again. "say -" is refused because the run is already reading its commands from standard
    // input, and a run can't be nested in another.
    const std::pair<const char*, const char*> refused[] = {
        {"--port COM2 stop", "--port holds for the whole run"},
        {"--usb stop", "--usb holds for the whole run"},
        {"--log other.log stop", "--log holds for the whole run"},
        {"--deadline 3 wait", "--deadline holds for the whole run"},
        {"run -", "run can't be a command of a run"},
        {"say -", "standard input holds the commands here"},
        {"--help", "no commands"},
    };
    for (const auto& [line, problem] : refused) {
        const CommandLine parsed = parseRunLine(run.request, QString::fromUtf8(line));
        EXPECT_EQ(parsed.status, CommandLine::Status::Error) << line;
        EXPECT_TRUE(parsed.error.contains(QString::fromUtf8(problem)))
            << line << ": " << parsed.error.toStdString();
    }
}

// One row of the table for CtlPlan: the words to parse, the text to plan and the frames that must
// come out, in sending order.
struct PlanCase {
    // GoogleTest takes this as the last part of the test's name, so it must be unique among the
    // rows and hold only letters, digits and underscores.
    const char* name;
    Words words;
    QString text; // what a file or standard input would give
    // What follows a frame is part of the expectation. In the rows below, a typed hex frame with
    // command byte 01 awaits Idle, while one with 02 awaits just the Receipt.
    QList<PlannedFrame> frames;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PlanCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const PlanCase& c, std::ostream* out)
{
    *out << c.name;
}

} // namespace

namespace ork::ctl {
// Has to be in the namespace of PlannedFrame to be found by the same lookup, which is why the
// unnamed namespace is closed and opened again around it. A mismatch then shows the frame as
// spaced hex and the awaited state as its enum number.
void PrintTo(const PlannedFrame& planned, std::ostream* out)
{
    *out << planned.frame.toHex(' ').toStdString() << " then " << int(planned.after);
}
} // namespace ork::ctl

namespace {

class CtlPlan : public testing::TestWithParam<PlanCase> {};

TEST_P(CtlPlan, BuildsTheFramesAndWhatToAwaitAfterEach)
{
    const PlanCase& c = GetParam();
    const CommandLine line = parse(c.words);
    ASSERT_EQ(line.status, CommandLine::Status::Run) << line.error.toStdString();
    // With "-" the parser sets textFile and leaves the reading to its caller, so the row's own
    // text stands for what would have been read. Other rows use the text from the words.
    const QString text = line.request.textFile.isEmpty() ? line.request.text : c.text;
    // The 10 limits the encoded text of a frame, not its header. "一二。三四五六。" is 16 bytes in GBK:
    // the first frame ends after "。" with 6 bytes although 10 would fit, and the second takes the
    // other 10. Their length fields read 8 and 12, as they also count the command byte and the
    // encoding byte.
    const FramePlan plan = planFrames(line.request, text, 10, builtCodeTable());
    ASSERT_TRUE(plan.isValid()) << plan.error.toStdString();
    EXPECT_EQ(plan.frames, c.frames);
}

// QByteArray::fromHex skips characters that aren't hex digits, so a mistyped digit in an expected
// frame shortens it instead of raising an error.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// A 10-byte budget: five Chinese characters per frame.
INSTANTIATE_TEST_SUITE_P(
    Requests, CtlPlan,
    testing::Values(
        PlanCase{"sayWaitsForIdleAfterEveryFrame",
                 {"say", "-"},
                 u"一二。三四五六。"_qs,
                 {{hex("FD00080101D2BBB6FEA1A3"), AfterFrame::Idle},
                  {hex("FD000C0101C8FDCBC4CEE5C1F9A1A3"), AfterFrame::Idle}}},
        PlanCase{"noWaitAwaitsTheReceiptOnly",
                 {"--no-wait", "say", "-"},
                 u"一二。"_qs,
                 {{hex("FD00080101D2BBB6FEA1A3"), AfterFrame::Receipt}}},
        PlanCase{"waitAsksUntilIdle", {"wait"}, {}, {{hex("FD000121"), AfterFrame::Idle}}},
        PlanCase{"lineBreaksGoOutAsCrLf",
                 {"say", "-"},
                 u"a\nb\r\nc"_qs,
                 {{hex("FD00090101610D0A620D0A63"), AfterFrame::Idle}}},
        PlanCase{"unencodableTextGoesOutAsQuestionMarks",
                 {"say", "a✓"},
                 {},
                 {{hex("FD00040101613F"), AfterFrame::Idle}}},
        PlanCase{"queryAwaitsTheState", {"query"}, {}, {{hex("FD000121"), AfterFrame::State}}},
        PlanCase{"wakeAwaitsItsReceipt", {"wake"}, {}, {{hex("FD0001FF"), AfterFrame::Receipt}}},
        PlanCase{
            "hexAsTyped", {"hex", "fd 00 01 02"}, {}, {{hex("FD000102"), AfterFrame::Receipt}}},
        PlanCase{"hexThatSpeaksAwaitsIdle",
                 {"hex", "FD,00,04,01,01,BA,CF"},
                 {},
                 {{hex("FD00040101BACF"), AfterFrame::Idle}}},
        PlanCase{"hexWithHeaderCarriesTheEncodingByte",
                 {"--encoding", "big5", "hex", "--with-header", "A6 58"},
                 {},
                 {{hex("FD00040102A658"), AfterFrame::Idle}}},
        PlanCase{"cacheStoreIsCutToTheBudget",
                 {"cache", "store", "3", "-"},
                 u"一二三四五六"_qs,
                 {{hex("FD000C3103D2BBB6FEC8FDCBC4CEE5"), AfterFrame::Receipt}}},
        PlanCase{"cachePlay",
                 {"--encoding", "utf16be", "cache", "play", "15"},
                 {},
                 {{hex("FD000232F4"), AfterFrame::Idle}}},
        PlanCase{"tagSpeakerByName",
                 {"tag", "speaker", "quaddo"},
                 {},
                 {{hex("FD000701015B6D35345D"), AfterFrame::Idle}}},
        PlanCase{"tagVolumeTen",
                 {"tag", "volume", "10"},
                 {},
                 {{hex("FD000701015B7631305D"), AfterFrame::Idle}}},
        PlanCase{"tagReset", {"tag", "reset"}, {}, {{hex("FD000501015B645D"), AfterFrame::Idle}}}),
    [](const testing::TestParamInfo<PlanCase>& row) { return row.param.name; });

// Shares the name CtlPlan with the fixture above without a clash, because the parameterized tests
// are registered under Requests/CtlPlan.
TEST(CtlPlan, RefusesBadInputBeforeAnythingIsSent)
{
    // The hex positions count from 1 and include spaces: in "FD 0G" the G is the fifth character.
    // The rows that expect "missing" need the code table, whose path below doesn't exist.
    const std::pair<Words, const char*> refused[] = {
        {{"hex", "FD 0G"}, "\"G\" at character 5"},
        {{"hex", "FD  00"}, "\" \" at character 4"},
        {{"say", "-"}, "the text is empty"},
        {{"--encoding", "big5", "say", "合成"}, "missing"},
        {{"--encoding", "utf16le", "cache", "store", "0", "合成"}, "missing"},
    };
    for (const auto& [words, problem] : refused) {
        const CommandLine line = parse(words);
        // The parser must accept these words, which proves that the refusal checked below comes
        // from planFrames.
        ASSERT_EQ(line.status, CommandLine::Status::Run) << problem;
        const FramePlan plan = planFrames(line.request, line.request.text, 4091,
                                          QStringLiteral("/nonexistent/table.dat"));
        EXPECT_FALSE(plan.isValid()) << problem;
        // A refused plan carries no frames at all, so a caller can't send the first part of a bad
        // request.
        EXPECT_TRUE(plan.frames.isEmpty()) << problem;
        EXPECT_TRUE(plan.error.contains(QString::fromUtf8(problem))) << plan.error.toStdString();
    }
    // One frame is all --no-wait sends: a longer text is not cut short silently.
    const CommandLine noWait = parse({"--no-wait", "say", "一二。三四五六。"});
    // The same text and budget as in the first row of the table, where it takes two frames. With
    // --no-wait that is an error instead of a plan holding just the first.
    const FramePlan plan = planFrames(noWait.request, noWait.request.text, 10, builtCodeTable());
    EXPECT_TRUE(plan.error.contains(u"needs 2")) << plan.error.toStdString();
    EXPECT_TRUE(plan.frames.isEmpty());
}

} // namespace
