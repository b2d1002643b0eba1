/*
 * Turns the argument list of ork7350ctl into one CommandLine: a request to carry out, a help,
 * version or completion answer, or an error text. Two tables, one of commands and one of options,
 * feed the parser, the help text and the bash completion script, so a row changed there changes
 * all three. parseCommandLine marks negative numbers, parses, answers --help and its like, and
 * then lets the link, run and command readers fill one CtlRequest in that order; the first problem
 * found ends the reading. parseRunLine sends a line of a run through the same path, with the run's
 * own options put in front.
 */
#include "ctl/commandline.h"

#include "ctl/localetext.h"

#include "link/portnumbering.h"
#include "link/qtserialport.h"
#include "protocol/commandframe.h"
#include "synthesis/voicetags.h"

#include <QCommandLineParser>
#include <QProcess>

#include <algorithm>
#include <cmath>

namespace ork::ctl {

namespace {

// Help is put together as this text, commandsHelp() and `details`. The line break after
// "Commands:" lets the first usage start on a line of its own.
const char* const introduction =
    R"(Sends the ORK7350 bench's frames from a shell: the same frames, encoder,
code table, cut and answer table as the bench window.

Commands:
)";

// Starts with a line break, which leaves a blank line below the command list. It holds characters
// outside ASCII, so it has to be converted with fromUtf8, as answerWithoutRequest does.
const char* const details =
    R"(
Without --port or --usb the tool opens COM1, as the window does: COMn is the
device in $ORK7350_COM<n>, else the serial device that holds number n in the
bench's port numbering (ork7350ctl ports shows it). Answers waiting on the
port from before are dropped when it opens. Each frame sent (once its bytes
are written) and each answer received prints one line with a time stamp;
--json prints JSON lines, the last one {"event":"exit","status":...}.
Waiting for idle: the 4F that ends speaking, or, after --timeout seconds of
silence, the answer to a status query (0x21). On the serial line only 41
counts as received.

Text: arguments in the locale's encoding, files and standard input in UTF-8
unless --input-encoding says otherwise (a byte-order mark at the start picks
UTF-8 or UTF-16 and is not sent); text that does not decode is refused with
the byte offset where it goes wrong, before anything is sent (a file is
checked whole first). A pipe or a device is read as it comes: a line end, or
200 ms without input, sends what has come; a bad byte there sends nothing of
the frame it falls in, nor anything after it (the frames before it go).
--no-wait sends a text of one frame only: a longer one is refused (status 2)
and nothing is sent.

run reads one command a line, in the words of the command line (say, stop,
hex, tag volume 7, wait ...; double quotes group words, # starts a comment),
on one open port: the options before run hold for every line, a line may add
its own (--encoding, --no-wait, --timeout, --file). The run stops at the first
command that fails, with its status, or with --keep-going goes on and ends
with the status of the first that failed.

Signals: SIGINT (Ctrl+C), SIGTERM and SIGHUP end the run with one line on
standard error: a chip that may still speak is sent 停止 once the frame on the
wire is whole, the port is closed (its lock goes), and the status is 130, 143
or 129.

Exit status:
  0    every frame received (41) and, where waited for, the chip idle again
  1    check: a prompt holds a character the encoding can't carry or a malformed tag
  2    bad input: nothing was sent (or nothing after the bad part of a stream)
  3    the port or the USB bridge can't be opened (missing, in use, not permitted)
  4    the chip refused a frame (45)
  5    no answer within --timeout, or --deadline passed
  6    the port or the bridge failed while in use (unplugged, hung up)
  129  SIGHUP, 130 SIGINT, 143 SIGTERM)";

// Inclusive upper bounds. The readers check against them, and makeCommandTable builds the
// completion words and the help from them, so what is accepted and what is offered move together.
constexpr int lastSection = 15;
constexpr int maxRepeats = 15;
constexpr int maxTagNumber = 10;

// One row of a word table. The name is compared as Latin-1, so a word outside Latin-1 would not
// match what the user types.
template <typename Value> struct Named {
    const char* name;
    Value value;
};

// What `name` stands for in one of the tables of words below.
template <typename Value, size_t count>
std::optional<Value> valueNamed(const Named<Value> (&names)[count], const QString& name,
                                Qt::CaseSensitivity sensitivity = Qt::CaseSensitive)
{
    // The first row that matches wins, and no match gives nullopt. Case counts unless the caller
    // says otherwise: readLinkOptions takes "GBK" for gbk, while readRunOptions refuses "--format
    // HEX".
    for (const Named<Value>& known : names)
        if (name.compare(QLatin1String(known.name), sensitivity) == 0)
            return known.value;
    return std::nullopt;
}

// Keeps the order of the rows. Help and completion take their words from here, so they list the
// same names that valueNamed finds.
template <typename Value, size_t count> QStringList namesOf(const Named<Value> (&names)[count])
{
    QStringList words;
    for (const Named<Value>& known : names)
        words << QLatin1String(known.name);
    return words;
}

// readControl looks its command up here without checking for a miss, so a command bound to that
// reader in makeCommandTable needs a row in this table.
constexpr Named<CommandCode> controlNames[] = {
    {"stop", CommandCode::Stop},     {"pause", CommandCode::Pause},
    {"resume", CommandCode::Resume}, {"query", CommandCode::StatusQuery},
    {"sleep", CommandCode::Sleep},   {"wake", CommandCode::WakeUp}};

// The names have to stay in lower case: readTag lowers the typed word before it compares with
// case.
constexpr Named<VoiceTagSource> tagNames[] = {{"speaker", VoiceTagSource::Speaker},
                                              {"volume", VoiceTagSource::Volume},
                                              {"speed", VoiceTagSource::Speed},
                                              {"tone", VoiceTagSource::Tone},
                                              {"reset", VoiceTagSource::Reset}};

constexpr Named<ExportFormat> exportFormatNames[] = {
    {"c", ExportFormat::CHeader}, {"bin", ExportFormat::Binary}, {"hex", ExportFormat::Hex}};

// The default that defaultValue gives for "encoding" goes through this table too; without a "gbk"
// row, a command line that leaves out --encoding would be refused.
constexpr Named<TextEncoding> encodingNames[] = {{"gb2312", TextEncoding::Gb2312},
                                                 {"gbk", TextEncoding::Gbk},
                                                 {"big5", TextEncoding::Big5},
                                                 {"utf16le", TextEncoding::Utf16LittleEndian},
                                                 {"utf16be", TextEncoding::Utf16BigEndian}};

// Both ends are included: numbers(0, 15) gives sixteen words, "0" to "15".
QStringList numbers(int lowest, int highest)
{
    QStringList words;
    for (int number = lowest; number <= highest; ++number)
        words << QString::number(number);
    return words;
}

// Both bounds are allowed values. Text that is no whole number, or one too large for an int, fails
// in toInt and gives nullopt just as a value out of range does: with 0 to 15, "7x", "16" and
// "99999999999" are alike to the caller.
std::optional<int> numberIn(const QString& text, int lowest, int highest)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

// "4800, 9600, 57600 or 115200", the default marked.
QString speedList(qint32 defaultSpeed = 0)
{
    // With the 0 of the default argument no speed is marked, which suits the error text of
    // readLinkOptions; optionHelp passes the real default to have it marked. takeLast needs
    // lineSpeeds to hold at least one speed.
    QStringList speeds;
    for (const qint32 speed : lineSpeeds)
        speeds << (speed == defaultSpeed ? QStringLiteral("%1 (default)").arg(speed)
                                         : QString::number(speed));
    const QString last = speeds.takeLast();
    return speeds.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// The request in the result stays as CommandLine starts it, so a caller has to look at the status
// before it reads the request.
CommandLine error(const QString& text)
{
    CommandLine line;
    line.status = CommandLine::Status::Error;
    line.error = text;
    return line;
}

// "COM3" (any case) names a port of the window's list; anything else is a device.
void chooseLink(const QString& port, SerialLine& line)
{
    // Just one of the two fields is written; the other keeps the value SerialLine starts with.
    if (const std::optional<int> number = portNumberFromName(port))
        line.portNumber = *number;
    else
        line.device = port;
}

// Fills either request.textFile or request.text, and reports a problem when there are two sources
// or none. The commands that take a text share it, so the rules for --file and "-" are the same
// for say, cache store, check and export.
std::optional<QString> readTextArguments(const QStringList& words, CtlRequest& request,
                                         const QString& fileOption)
{
    // An option that was not given reads as an empty string, so an empty --file counts as no file.
    if (!fileOption.isEmpty()) {
        if (!words.isEmpty())
            return QStringLiteral("give the text or --file, not both");
        request.textFile = fileOption;
    } else if (words == QStringList{QStringLiteral("-")}) {
        // "-" has to be the sole word to mean standard input: `say - x` sends the text "- x".
        // `--file -` leaves the same "-" in textFile by the branch above, so parseRunLine catches
        // both spellings with one comparison.
        request.textFile = QStringLiteral("-");
    } else if (words.isEmpty()) {
        return QStringLiteral("no text to send: give it, - for standard input, or --file");
    } else {
        // The shell has already split the words, so several blanks between arguments come out as
        // one; blanks inside a quoted argument stay as typed.
        request.text = words.join(QLatin1Char(' '));
    }
    return std::nullopt;
}

// The readers named in makeCommandTable share this signature: the command's name, the words after
// it, the value of --file, and the request to fill. They return the problem in words, or nullopt
// when the request is complete. Parameters a reader has no use for are left unnamed.
std::optional<QString> readSay(const QString&, const QStringList& words, const QString& fileOption,
                               CtlRequest& request)
{
    request.command = Command::Say;
    return readTextArguments(words, request, fileOption);
}

std::optional<QString> noArguments(const QString& name, const QStringList& words)
{
    if (!words.isEmpty())
        return QStringLiteral("%1 takes no arguments").arg(name);
    return std::nullopt;
}

// Serves six commands; the name alone tells which control code is meant.
std::optional<QString> readControl(const QString& name, const QStringList& words, const QString&,
                                   CtlRequest& request)
{
    request.command = Command::Control;
    // Dereferenced without a check, because readCommand found this command by its name, and the
    // names bound to this reader are the rows of controlNames, with query in a table row of its
    // own.
    request.control = *valueNamed(controlNames, name);
    return noArguments(name, words);
}

std::optional<QString> readWait(const QString& name, const QStringList& words, const QString&,
                                CtlRequest& request)
{
    request.command = Command::Wait;
    return noArguments(name, words);
}

// Words after the command are refused rather than ignored, as for wait and the control commands,
// so a mistyped line is not carried out in part.
std::optional<QString> readPorts(const QString& name, const QStringList& words, const QString&,
                                 CtlRequest& request)
{
    request.command = Command::Ports;
    return noArguments(name, words);
}

// The bytes are kept as text and not checked here. `hex FD 00 01 21` and the same bytes in one
// quoted argument give the same request text.
std::optional<QString> readHex(const QString&, const QStringList& words, const QString&,
                               CtlRequest& request)
{
    request.command = Command::Hex;
    request.text = words.join(QLatin1Char(' '));
    if (words.isEmpty())
        return QStringLiteral("hex needs the bytes, e.g. hex \"FD 00 01 21\"");
    return std::nullopt;
}

// Works in steps: the tag's name first, then reset, which must stand alone, then the other tags,
// which need exactly one value. Speakers are looked up by name or number, the remaining tags by
// number only.
std::optional<QString> readTag(const QString&, const QStringList& words, const QString&,
                               CtlRequest& request)
{
    request.command = Command::Tag;
    if (words.isEmpty())
        return QStringLiteral("tag needs speaker, volume, speed, tone or reset");
    // Lowered for the lookup, so "Volume" works; the message for an unknown tag quotes words[0],
    // the word as typed.
    const QString tagName = words[0].toLower();
    const std::optional<VoiceTagSource> tag = valueNamed(tagNames, tagName);
    // An empty optional compares unequal to a value, so an unknown tag passes this test and
    // reaches the message below. Reset has to be settled before the check for two words, which
    // would refuse it.
    if (tag == VoiceTagSource::Reset) {
        request.tag = *tag;
        return words.size() == 1 ? std::nullopt
                                 : std::optional(QStringLiteral("tag reset takes no value"));
    }
    if (!tag)
        return QStringLiteral("unknown tag \"%1\": speaker, volume, speed, tone or reset")
            .arg(words[0]);
    if (words.size() != 2)
        return QStringLiteral("tag %1 takes one value").arg(tagName);
    request.tag = *tag;
    if (tag == VoiceTagSource::Speaker) {
        // The place of a name in speakerNames is the number stored. Digits are compared as text
        // here, so "2" picks entry 2 and "02" does not. The message below and the usage in
        // makeCommandTable spell the speakers or their range out, so a change of the array means
        // editing those as well.
        for (int entry = 0; entry < int(std::size(speakerNames)); ++entry) {
            if (words[1].compare(QLatin1String(speakerNames[entry]), Qt::CaseInsensitive) == 0 ||
                words[1] == QString::number(entry)) {
                request.number = entry;
                return std::nullopt;
            }
        }
        return QStringLiteral("unknown speaker \"%1\": Lenavi, Orrick, Tobas, Mirela, Quaddo, "
                              "Pelinu or 0 to 5")
            .arg(words[1]);
    }
    // A negative value gets this far because markNegativeNumbers shields it from the parser: `tag
    // volume -1` ends with "tag volume takes 0 to 10, not "-1"" and not with an unknown option.
    const auto value = numberIn(words[1], 0, maxTagNumber);
    if (!value)
        return QStringLiteral("tag %1 takes 0 to %2, not \"%3\"")
            .arg(tagName)
            .arg(maxTagNumber)
            .arg(words[1]);
    request.number = *value;
    return std::nullopt;
}

// Holds two commands in one: store takes a section and a text, play takes a number of repeats. The
// command is set to CacheStore first and changed once the word is play.
std::optional<QString> readCache(const QString&, const QStringList& words,
                                 const QString& fileOption, CtlRequest& request)
{
    request.command = Command::CacheStore;
    if (words.size() < 2)
        return QStringLiteral("cache needs store N TEXT or play N");
    if (words[0] == QLatin1String("store")) {
        const auto section = numberIn(words[1], 0, lastSection);
        if (!section)
            return QStringLiteral("cache store: section 0 to %1, not \"%2\"")
                .arg(lastSection)
                .arg(words[1]);
        request.number = *section;
        // The first two words are "store" and the section, so the text starts at the third: `cache
        // store 3 good day` gives number 3 and the text "good day". With just `cache store 3` the
        // list is empty, and --file has to supply the text.
        return readTextArguments(words.mid(2), request, fileOption);
    }
    if (words[0] == QLatin1String("play")) {
        request.command = Command::CachePlay;
        // A word too many is treated like a bad number, and the message quotes everything after
        // play: `cache play 2 3` is told that "2 3" is not 1 to 15.
        const auto repeats = words.size() == 2 ? numberIn(words[1], 1, maxRepeats) : std::nullopt;
        if (!repeats)
            return QStringLiteral("cache play: repeats 1 to %1, not \"%2\"")
                .arg(maxRepeats)
                .arg(words.mid(1).join(QLatin1Char(' ')));
        request.number = *repeats;
        return std::nullopt;
    }
    return QStringLiteral("cache needs store or play, not \"%1\"").arg(words[0]);
}

// check and export read their prompts alike; the name decides which of the two is asked for.
std::optional<QString> readPrompts(const QString& name, const QStringList& words,
                                   const QString& fileOption, CtlRequest& request)
{
    request.command = name == QLatin1String("check") ? Command::Check : Command::Export;
    return readTextArguments(words, request, fileOption);
}

// Takes exactly one source for the commands: --file with no words, or "-" with no --file. Both
// together, neither, or a word other than "-" end in the message at the bottom.
std::optional<QString> readRun(const QString&, const QStringList& words, const QString& fileOption,
                               CtlRequest& request)
{
    request.command = Command::Run;
    if (!fileOption.isEmpty() && words.isEmpty()) {
        request.textFile = fileOption;
        return std::nullopt;
    }
    if (fileOption.isEmpty() && words == QStringList{QStringLiteral("-")}) {
        request.textFile = QStringLiteral("-");
        return std::nullopt;
    }
    return QStringLiteral("run reads its commands from - (standard input) or --file");
}

// A row holds the names, the usage, the summary, whether --file is allowed, the reader, and the
// words completion offers. commandsHelp sets usage and summary side by side line by line, so a
// line break in one has to be matched to the other: the two usage lines of cache stand beside its
// two summary lines.
QList<CommandEntry> makeCommandTable()
{
    QStringList speakers;
    for (const char* name : speakerNames)
        speakers << QLatin1String(name);
    const QStringList tagWords = namesOf(tagNames);
    // The first list of a choice is what must already stand after the command, the second what is
    // offered next. An empty first list is for the word right after the command; "speaker" then
    // leads to the names and their numbers.
    QList<WordChoice> tagChoices{
        {{}, tagWords},
        {{QStringLiteral("speaker")}, speakers + numbers(0, int(std::size(speakerNames)) - 1)}};
    for (const char* bar : {"volume", "speed", "tone"})
        tagChoices.append({{QLatin1String(bar)}, numbers(0, maxTagNumber)});

    // query has a row and a summary of its own below. Left in this list, it would appear twice in
    // the help, in the completion and in the list of command names.
    QStringList controls = namesOf(controlNames);
    controls.removeOne(QStringLiteral("query"));
    return {
        {{QStringLiteral("say")},
         QStringLiteral("say [TEXT | -]"),
         QStringLiteral("speak TEXT, standard input (-) or --file; voice tags\n"
                        "such as [v3] in the text are read by the chip. A text\n"
                        "longer than one frame is sent in frames cut at\n"
                        "sentence ends, each after the chip is idle again; a\n"
                        "file or standard input is read as it is sent, so an\n"
                        "endless one is spoken until it ends or is stopped."),
         true,
         readSay,
         {}},
        {controls,
         controls.join(QStringLiteral(" | ")),
         QStringLiteral("the control commands"),
         false,
         readControl,
         {}},
        {{QStringLiteral("query")},
         QStringLiteral("query"),
         QStringLiteral("asks the chip and prints its state"),
         false,
         readControl,
         {}},
        {{QStringLiteral("wait")},
         QStringLiteral("wait"),
         QStringLiteral("asks until the chip is idle (bound it with --deadline)"),
         false,
         readWait,
         {}},
        {{QStringLiteral("hex")},
         QStringLiteral("hex \"FD 00 01 21\""),
         QStringLiteral("sends the bytes as typed (pairs, one separator each);\n"
                        "--with-header puts the synthesis header in front"),
         false,
         readHex,
         {}},
        {{QStringLiteral("cache")},
         QStringLiteral("cache store N [TEXT|-]\ncache play N"),
         QStringLiteral("stores the text in the chip's cache from section N (0-%1)\n"
                        "plays the cache N times (1-%2), in --encoding")
             .arg(lastSection)
             .arg(maxRepeats),
         true,
         readCache,
         {{{}, {QStringLiteral("store"), QStringLiteral("play")}},
          {{QStringLiteral("store")}, numbers(0, lastSection)},
          {{QStringLiteral("play")}, numbers(1, maxRepeats)}}},
        {{QStringLiteral("tag")},
         QStringLiteral("tag speaker NAME|0-5\ntag volume|speed|tone N\ntag reset"),
         QStringLiteral("%1\nN 0 to %2, as [v5] ...\n[d]")
             .arg(speakers.join(QLatin1Char(' ')))
             .arg(maxTagNumber),
         false,
         readTag,
         tagChoices},
        {{QStringLiteral("ports")},
         QStringLiteral("ports"),
         QStringLiteral("lists the serial devices with their COM numbers"),
         false,
         readPorts,
         {}},
        {{QStringLiteral("run")},
         QStringLiteral("run - | run --file FILE"),
         QStringLiteral("reads commands, one a line, and runs them on one\n"
                        "open port (see run below)"),
         true,
         readRun,
         {{{}, {QStringLiteral("-")}}}},
        {{QStringLiteral("check")},
         QStringLiteral("check [-f FILE | -]"),
         QStringLiteral("checks a prompt file (one prompt a line, or\n"
                        "NAME<TAB>TEXT): characters the encoding can't carry,\n"
                        "malformed tags, frames and cuts; status 1 when any\n"
                        "prompt is not clean. --play speaks each and times it"),
         true,
         readPrompts,
         {{{}, {QStringLiteral("-")}}}},
        {{QStringLiteral("export")},
         QStringLiteral("export [-f FILE | -] --format c|bin|hex"),
         QStringLiteral("the frames of each prompt, for firmware"),
         true,
         readPrompts,
         {{{}, {QStringLiteral("-")}}}},
    };
}

// A row holds the spellings, the name of the value, how completion finds values, the listed
// values, whether the option is hidden, and whether it holds for a whole run. The long name has to
// come last: optionHelp, defaultValue and optionsForRunLines go by it. An empty value name makes
// the option a switch, and markNegativeNumbers relies on that to know whether a value follows.
QList<OptionEntry> makeOptionTable()
{
    using Values = OptionEntry::Values;
    QStringList speeds;
    for (const qint32 speed : lineSpeeds)
        speeds << QString::number(speed);
    const QStringList inputEncodings = inputEncodingList();
    return {
        {{QStringLiteral("h"), QStringLiteral("help")}, {}, Values::None, {}, false, false},
        {{QStringLiteral("v"), QStringLiteral("version")}, {}, Values::None, {}, false, false},
        {{QStringLiteral("port")}, QStringLiteral("DEVICE|COMn"), Values::Ports, {}, false, true},
        {{QStringLiteral("baud")}, QStringLiteral("speed"), Values::Listed, speeds, false, true},
        {{QStringLiteral("usb")}, {}, Values::None, {}, false, true},
        {{QStringLiteral("encoding")},
         QStringLiteral("name"),
         Values::Listed,
         namesOf(encodingNames),
         false,
         false},
        {{QStringLiteral("input-encoding")},
         QStringLiteral("name"),
         Values::Listed,
         inputEncodings,
         false,
         false},
        {{QStringLiteral("f"), QStringLiteral("file")},
         QStringLiteral("FILE"),
         Values::Files,
         {},
         false,
         false},
        {{QStringLiteral("no-wait")}, {}, Values::None, {}, false, false},
        {{QStringLiteral("timeout")}, QStringLiteral("seconds"), Values::None, {}, false, false},
        {{QStringLiteral("deadline")}, QStringLiteral("seconds"), Values::None, {}, false, true},
        {{QStringLiteral("json")}, {}, Values::None, {}, false, true},
        {{QStringLiteral("with-header")}, {}, Values::None, {}, false, false},
        {{QStringLiteral("dry-run")}, {}, Values::None, {}, false, true},
        {{QStringLiteral("log")}, QStringLiteral("FILE"), Values::Files, {}, false, true},
        {{QStringLiteral("keep-going")}, {}, Values::None, {}, false, true},
        {{QStringLiteral("play")}, {}, Values::None, {}, false, true},
        {{QStringLiteral("format")},
         QStringLiteral("c|bin|hex"),
         Values::Listed,
         namesOf(exportFormatNames),
         false,
         true},
        {{QStringLiteral("bash-completion")}, {}, Values::None, {}, true, false},
    };
}

// Looked up by the long name. A name without an entry gives an empty text, so a new option shows
// up in the help without a description until it gets one here.
QString optionHelp(const QString& name)
{
    // Built once, on the first call, since addOptions asks for these texts again for each line of
    // a run.
    static const QHash<QString, QString> help{
        {QStringLiteral("help"), QStringLiteral("Shows this help.")},
        {QStringLiteral("version"),
         QStringLiteral("Shows the version and the code table the tool uses.")},
        {QStringLiteral("port"), QStringLiteral("COMn (as the window numbers them) or a device.")},
        {QStringLiteral("baud"), speedList(SerialLine().baudRate) + QLatin1Char('.')},
        {QStringLiteral("usb"), QStringLiteral("Through the board's USB bridge instead.")},
        {QStringLiteral("encoding"),
         QStringLiteral("gb2312, gbk (default), big5, utf16le or utf16be; also the encoding byte "
                        "of hex --with-header and of cache play.")},
        {QStringLiteral("input-encoding"),
         QStringLiteral("The encoding of --file and standard input: utf-8 (default), gbk, "
                        "gb18030, big5, utf-16le or utf-16be.")},
        {QStringLiteral("file"),
         QStringLiteral("Reads the text (or run's commands) from this file (see "
                        "--input-encoding).")},
        {QStringLiteral("no-wait"),
         QStringLiteral("Waits for the frame's 41 only, not for idle; a text longer than one "
                        "frame is refused.")},
        {QStringLiteral("timeout"), QStringLiteral("Seconds to wait for any answer (default 5).")},
        {QStringLiteral("deadline"),
         QStringLiteral("Ends the whole run after this many seconds (status 5).")},
        {QStringLiteral("json"), QStringLiteral("Prints JSON lines instead of text lines.")},
        {QStringLiteral("with-header"),
         QStringLiteral("hex: puts the synthesis header in front, as 添加命令头播放 does.")},
        {QStringLiteral("dry-run"),
         QStringLiteral("Prints the frames the command would send; opens no device.")},
        {QStringLiteral("log"),
         QStringLiteral("Appends every line printed (and the error line) to this file too.")},
        {QStringLiteral("keep-going"), QStringLiteral("run: goes on after a command that failed.")},
        {QStringLiteral("play"),
         QStringLiteral("check: speaks each prompt on the board and prints its speaking time.")},
        {QStringLiteral("format"), QStringLiteral("export: c (a C header), bin or hex.")},
        {QStringLiteral("bash-completion"), QStringLiteral("Prints the bash completion script.")},
    };
    return help.value(name);
}

// The defaults are given to the parser as text, so they pass through the same checks as typed
// values, and the readers need no separate case for an option left out. A changed encoding, input
// encoding, timeout or format has to be changed in the words of optionHelp too where they name the
// default; the speed comes from SerialLine in both places.
QString defaultValue(const QString& name)
{
    if (name == QLatin1String("baud"))
        return QString::number(SerialLine().baudRate);
    if (name == QLatin1String("encoding"))
        return QStringLiteral("gbk");
    if (name == QLatin1String("input-encoding"))
        return QStringLiteral("utf-8");
    if (name == QLatin1String("timeout"))
        return QStringLiteral("5");
    if (name == QLatin1String("format"))
        return QStringLiteral("c");
    // An empty default also stands for "not given": readCommand and readTextArguments treat an
    // empty --file that way.
    return {};
}

// The commands' part of --help, from the table: each usage on a line with
// its summary beside it; a usage too wide for the column puts the summary on
// the next line.
QString commandsHelp()
{
    // The width counts the two blanks of the indent, so a usage of up to 24 characters shares a
    // line with its summary and keeps at least one blank before it. "stop | pause | resume | sleep
    // | wake" has 36 and gets a line to itself.
    constexpr qsizetype column = 27;
    QString text;
    for (const CommandEntry& command : commandTable()) {
        const QStringList usages = command.usage.split(QLatin1Char('\n'));
        const QStringList summaries = command.summary.split(QLatin1Char('\n'));
        // Runs to the longer of the two lists. value(i) past the end of a list gives an empty
        // string, so further summary lines stand under the first with nothing to their left.
        for (qsizetype i = 0; i < std::max(usages.size(), summaries.size()); ++i) {
            QString left = QStringLiteral("  ") + usages.value(i);
            const QString summary = summaries.value(i);
            if (summary.isEmpty()) {
                text += left + QLatin1Char('\n');
                continue;
            }
            if (left.size() >= column) {
                text += left + QLatin1Char('\n');
                // Emptied so that the padding below yields 27 blanks and the summary still starts
                // in its column.
                left.clear();
            }
            text += left.leftJustified(column) + summary + QLatin1Char('\n');
        }
    }
    return text;
}

// Lists the names in table order for the help and for the "no command" message, ending in "check
// or export". takeLast needs the table to have at least one name.
QString commandNames()
{
    QStringList names;
    for (const CommandEntry& command : commandTable())
        names += command.names;
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// Names are compared with case, so `Say` is unknown. The pointer leads into the static table and
// is null when nothing matches.
const CommandEntry* commandNamed(const QString& name)
{
    for (const CommandEntry& command : commandTable())
        if (command.names.contains(name))
            return &command;
    return nullptr;
}

// Expects the name without its dashes; "f" and "file" find the same row. Null means that the table
// has no such option.
const OptionEntry* optionNamed(QStringView name)
{
    for (const OptionEntry& option : optionTable())
        if (option.names.contains(name))
            return &option;
    return nullptr;
}

// A word that starts with '-' and a digit ("-1") is a value, never an
// option: the parser would read it as the option "1".
const QChar valueMark(0xE000);

// Puts valueMark in front of words such as "-1", so that they no longer start with a dash when the
// parser sees them; unmarked() takes it off again wherever values or positional words are read.
// The result has one word for each word given, in the same order.
QStringList markNegativeNumbers(const QStringList& arguments)
{
    QStringList marked;
    bool valueNext = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        // Word 0 is the program's name and stays as it is. A word right after an option that takes
        // a value is left alone too, since the parser takes it as that value: in `--timeout -1`
        // the "-1" goes through unmarked. A lone "-" is too short to match and keeps its meaning
        // of standard input.
        if (i > 0 && !valueNext && word.size() > 1 && word[0] == u'-' && word[1].isDigit()) {
            marked << valueMark + word;
            continue;
        }
        marked << word;
        valueNext = false;
        // After "--" the parser takes the remaining words as positional, so they need no mark; the
        // loop below copies them as they are.
        if (word == QLatin1String("--"))
            break;
        // With "--timeout=5" the value is in the same word, so the next word is not one.
        if (i > 0 && word.startsWith(u'-') && !word.contains(u'=')) {
            const OptionEntry* option =
                optionNamed(QStringView(word).sliced(word.startsWith(u"--") ? 2 : 1));
            // An unknown option or a switch takes no value, so a number after it is still marked:
            // in `--json -1` the "-1" becomes a positional word.
            valueNext = option && !option->valueName.isEmpty();
        }
    }
    // One word has been added for each word looked at, so marked.size() is the index of the first
    // one not yet copied. Unless "--" ended the loop above, nothing is left to do.
    for (qsizetype i = marked.size(); i < arguments.size(); ++i)
        marked << arguments[i];
    return marked;
}

// Takes off one mark at most; a word without a mark comes back unchanged.
QString unmarked(QString word)
{
    if (word.startsWith(valueMark))
        word.remove(0, 1);
    return word;
}

} // namespace

// Built on first use and then kept, so the pointers commandNamed returns stay good and the rows
// are the same for parser, help and completion.
const QList<CommandEntry>& commandTable()
{
    static const QList<CommandEntry> table = makeCommandTable();
    return table;
}

const QList<OptionEntry>& optionTable()
{
    // Filled on the first call and not at program start, so lineSpeeds and the input encodings of
    // other sources need not be set up before this one.
    static const QList<OptionEntry> table = makeOptionTable();
    return table;
}

namespace {

// The options as the parser read them, negative numbers unmarked.
struct ReadOptions {
    // A reference, so the parser has to outlive this object; parseCommandLine keeps both as
    // locals.
    const QCommandLineParser& parser;
    // An option that was not given yields its text from defaultValue. Use isSet to tell a typed
    // value from a default.
    QString value(const char* name) const { return unmarked(parser.value(QLatin1String(name))); }
    bool isSet(const char* name) const { return parser.isSet(QLatin1String(name)); }
};

// Makes the parser know the options of the table. It has to run before parse(), and before
// helpText(), which lists what was added.
void addOptions(QCommandLineParser& parser)
{
    // A single dash then introduces a whole name: "-file x" means --file, and "-hv" is one option
    // "hv", not -h and -v. markNegativeNumbers and parseRunLine strip one or two dashes to match.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OptionEntry& known : optionTable()) {
        QCommandLineOption option(known.names, optionHelp(known.names.last()), known.valueName,
                                  defaultValue(known.names.last()));
        // Hidden options are still parsed; they are just left out of the help, as
        // bashCompletionScript leaves them out too.
        if (known.hidden)
            option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    // This shapes the help text alone. The parser does not check positional words; readCommand
    // does.
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("%1 (see above).").arg(commandNames()),
                                 QStringLiteral("command [arguments]"));
}

// --help, --version and --bash-completion: an answer without a request.
std::optional<CommandLine> answerWithoutRequest(QCommandLineParser& parser)
{
    // Help wins over version, and version over completion, when several are given. The values of
    // other options have not been checked yet, so `--help --baud 7` still shows the help.
    CommandLine line;
    if (parser.isSet(QStringLiteral("help"))) {
        line.status = CommandLine::Status::Help;
        // Written only when asked for: a run reads every line with a parser.
        parser.setApplicationDescription(QString::fromUtf8(introduction) + commandsHelp() +
                                         QString::fromUtf8(details));
        line.help = parser.helpText();
        return line;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        line.status = CommandLine::Status::Version;
        return line;
    }
    if (parser.isSet(QStringLiteral("bash-completion"))) {
        line.status = CommandLine::Status::Completion;
        line.help = bashCompletionScript();
        return line;
    }
    return std::nullopt;
}

// The options a line of a run repeats: all but its file and --keep-going.
QStringList optionsForRunLines(const QCommandLineParser& parser)
{
    // Collects just the options that were typed, spelled in full, for parseRunLine to put before
    // each line: `--baud 9600 --json run -` gives "--baud", "9600", "--json".
    QStringList options;
    for (const OptionEntry& known : optionTable()) {
        const QString& name = known.names.last();
        // The file is where the run finds its commands; repeated, it would give each line a second
        // source of text or be refused. readCommand refuses --keep-going for a command other than
        // run.
        if (!parser.isSet(name) || name == QLatin1String("file") ||
            name == QLatin1String("keep-going"))
            continue;
        options << QStringLiteral("--") + name;
        // Unmarked, because the words go through markNegativeNumbers again with the line. For an
        // option given more than once, value() is the last one, so the last one is what gets
        // repeated.
        if (!known.valueName.isEmpty())
            options << unmarked(parser.value(name));
    }
    return options;
}

// The encodings and the link: --encoding, --baud, --port or --usb, --input-encoding.
std::optional<QString> readLinkOptions(const ReadOptions& options, CtlRequest& request)
{
    const std::optional<TextEncoding> chosenEncoding =
        valueNamed(encodingNames, options.value("encoding"), Qt::CaseInsensitive);
    if (!chosenEncoding)
        return QStringLiteral("unknown encoding \"%1\": gb2312, gbk, big5, utf16le or utf16be")
            .arg(options.value("encoding"));
    request.encoding = *chosenEncoding;

    // The last speed serves as the upper bound, so lineSpeeds has to keep its largest speed at the
    // end. The range weeds out text that is no number; the search below decides, and refuses 19200
    // although it lies within the range.
    const std::optional<int> speed = numberIn(options.value("baud"), 1, lineSpeeds.back());
    if (!speed || std::find(lineSpeeds.begin(), lineSpeeds.end(), *speed) == lineSpeeds.end())
        return QStringLiteral("--baud takes %1, not \"%2\"")
            .arg(speedList(), options.value("baud"));
    request.link.serial.baudRate = *speed;
    if (options.isSet("usb") && options.isSet("port"))
        return QStringLiteral("choose --port or --usb, not both");
    request.link.usb = options.isSet("usb");
    if (options.isSet("port")) {
        // An empty name, as from an unset shell variable in quotes, would otherwise be stored as a
        // device without a name.
        if (options.value("port").trimmed().isEmpty())
            return QStringLiteral("--port needs a device or COMn, not an empty name");
        chooseLink(options.value("port"), request.link.serial);
    }
    const std::optional<QByteArray> textEncoding =
        inputEncodingNamed(options.value("input-encoding"));
    if (!textEncoding)
        return QStringLiteral("unknown --input-encoding \"%1\": %2")
            .arg(options.value("input-encoding"), QLatin1String(inputEncodingNames));
    request.inputEncoding = *textEncoding;
    // Kept beside the encoding because a typed "utf-8" and the default one are otherwise the same.
    request.inputEncodingChosen = options.isSet("input-encoding");
    return std::nullopt;
}

// How the run goes: --timeout, --deadline, --dry-run, --log, the switches, --format.
std::optional<QString> readRunOptions(const ReadOptions& options, CtlRequest& request)
{
    bool isNumber = false;
    const double seconds = options.value("timeout").toDouble(&isNumber);
    // Written as !(seconds > 0) so that "nan", which compares false with everything, is refused
    // along with 0 and negative values. The upper limit is a day, 86400 seconds.
    if (!isNumber || !(seconds > 0) || seconds > 24 * 3600)
        return QStringLiteral("--timeout takes seconds above 0, not \"%1\"")
            .arg(options.value("timeout"));
    // Rounded up to whole milliseconds, so a tiny value such as 0.0001 becomes 1 ms and not 0.
    request.timeout = std::chrono::milliseconds(std::llround(std::ceil(seconds * 1000)));
    // Left out, the deadline keeps what CtlRequest starts with. The checks are those of the
    // timeout, with a limit of seven days.
    if (options.isSet("deadline")) {
        const double limit = options.value("deadline").toDouble(&isNumber);
        if (!isNumber || !(limit > 0) || limit > 7 * 24 * 3600)
            return QStringLiteral("--deadline takes seconds above 0, not \"%1\"")
                .arg(options.value("deadline"));
        request.deadline = std::chrono::milliseconds(std::llround(std::ceil(limit * 1000)));
    }
    request.dryRun = options.isSet("dry-run");
    // An unset --log reads as empty as well, so isSet is needed to tell `--log ""` from no log at
    // all.
    if (options.isSet("log") && options.value("log").isEmpty())
        return QStringLiteral("--log needs a file name");
    request.logFile = options.value("log");
    request.wait = !options.isSet("no-wait");
    request.json = options.isSet("json");
    request.withHeader = options.isSet("with-header");
    request.keepGoing = options.isSet("keep-going");
    request.play = options.isSet("play");
    // The default "c" makes this succeed for commands that have no use for a format; readCommand
    // therefore asks isSet whether one was typed.
    const std::optional<ExportFormat> format =
        valueNamed(exportFormatNames, options.value("format"));
    if (!format)
        return QStringLiteral("--format takes c, bin or hex, not \"%1\"")
            .arg(options.value("format"));
    request.exportFormat = *format;
    return std::nullopt;
}

// The command and its words, and the options that only some commands take.
std::optional<QString> readCommand(const ReadOptions& options, CtlRequest& request)
{
    QStringList words;
    for (const QString& word : options.parser.positionalArguments())
        words << unmarked(word);
    if (words.isEmpty())
        return QStringLiteral("no command: %1 (--help)").arg(commandNames());
    // Taken off the list, so the reader gets just the words after the command.
    const QString name = words.takeFirst();
    const CommandEntry* command = commandNamed(name);
    if (!command)
        return QStringLiteral("unknown command \"%1\" (--help)").arg(name);
    const QString fileOption = options.value("file");
    if (!fileOption.isEmpty() && !command->takesFile)
        return QStringLiteral("--file is for say, cache store, run, check and export");
    // play, withHeader and keepGoing were set by readRunOptions, so that reader has to run before
    // this one.
    if (request.play && name != QLatin1String("check"))
        return QStringLiteral("--play is for check");
    if (options.isSet("format") && name != QLatin1String("export"))
        return QStringLiteral("--format is for export");
    if (request.withHeader && name != QLatin1String("hex"))
        return QStringLiteral("--with-header is for hex");
    if (request.keepGoing && !command->names.contains(QStringLiteral("run")))
        return QStringLiteral("--keep-going is for run");
    return command->read(name, words, fileOption, request);
}

} // namespace

// The first argument is taken as the program's name, as in argv, and is not read as a command.
// Nothing is printed and the process is not ended here; the caller acts on the status.
CommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    addOptions(parser);
    // parse() reports an unknown option or a missing value by returning false, where process()
    // would print and exit. A run needs the error back so that it can go on or stop by its own
    // rules.
    if (!parser.parse(markNegativeNumbers(arguments)))
        return error(parser.errorText());
    if (std::optional<CommandLine> answer = answerWithoutRequest(parser))
        return *answer;

    CtlRequest request;
    // Stored for whichever command it is; parseRunLine uses it when the command is run.
    request.options = optionsForRunLines(parser);
    const ReadOptions options{parser};
    // The order matters: readCommand looks at switches that readRunOptions sets. A request filled
    // in part is dropped with the first problem.
    for (const auto read : {readLinkOptions, readRunOptions, readCommand}) {
        if (const std::optional<QString> problem = read(options, request))
            return error(*problem);
    }
    CommandLine line;
    line.status = CommandLine::Status::Run;
    line.request = request;
    return line;
}

// Checks the line's own words for options of the whole run, then parses the run's options and the
// line as one command line, and finally refuses what makes no sense inside a run.
CommandLine parseRunLine(const CtlRequest& run, const QString& line)
{
    // Splits at blanks and lets double quotes group: `say "good day" now` gives "say", "good day"
    // and "now". A blank line gives no words and comes back as the "no command" error.
    const QStringList words = QProcess::splitCommand(line);
    // Only the options given in the line itself can differ from the run's.
    for (const QString& word : words) {
        // A lone "-" and negative numbers are values, not options.
        if (word.size() < 2 || !word.startsWith(u'-') || word[1].isDigit())
            continue;
        // Cuts off the dashes and a value after "=", so "--baud=9600" is looked up as "baud".
        const QString name = word.sliced(word.startsWith(u"--") ? 2 : 1).section(u'=', 0, 0);
        if (const OptionEntry* option = optionNamed(name); option && option->wholeRun)
            return error(QStringLiteral("--%1 holds for the whole run: give it before run")
                             .arg(option->names.last()));
    }
    // The program's name fills the place the parser skips. The line's words come after the run's
    // options, and the parser returns the last value given, so the line wins: with `--timeout 5`
    // for the run, `say hi --timeout 2` waits 2000 ms.
    CommandLine parsed =
        parseCommandLine(QStringList{QStringLiteral("ork7350ctl")} + run.options + words);
    if (parsed.status != CommandLine::Status::Run) {
        // Help, version and completion are answers, not requests, so in a line of a run they
        // become an error.
        if (parsed.status != CommandLine::Status::Error)
            return error(QStringLiteral("--help, --version and --bash-completion are no commands"));
        return parsed;
    }
    const CtlRequest& request = parsed.request;
    // Runs do not nest: one list of commands is read on one open port.
    if (request.command == Command::Run)
        return error(QStringLiteral("run can't be a command of a run"));
    if (request.textFile == QLatin1String("-"))
        return error(QStringLiteral("standard input holds the commands here: give the text, or "
                                    "--file"));
    return parsed;
}

// Walks the option table for the words and values after a dash, then the command table for the
// commands and what follows them, and sets the pieces into a fixed bash function.
QString bashCompletionScript()
{
    const auto words = [](const QStringList& list) { return list.join(QLatin1Char(' ')); };
    QStringList valued;
    QStringList allOptions;
    QString valueCases;
    for (const OptionEntry& option : optionTable()) {
        if (option.hidden)
            continue;
        QStringList spellings;
        for (const QString& name : option.names)
            spellings << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        // The last spelling is the long one, so completion offers "--file" and not "-f"; after
        // either of them it still completes the value.
        allOptions << spellings.last();
        if (option.valueName.isEmpty())
            continue;
        // Both spellings are gathered for the script's loop that looks for the command, which has
        // to step over the values of these options.
        valued += spellings;
        valueCases += QStringLiteral("    %1)\n").arg(spellings.join(QStringLiteral(" | ")));
        switch (option.values) {
        case OptionEntry::Values::None:
            // Returns with no suggestions, so that commands are not offered where, say, a number
            // of seconds belongs.
            valueCases += QStringLiteral("        return ;;\n");
            break;
        case OptionEntry::Values::Listed:
            valueCases += QStringLiteral("        COMPREPLY=($(compgen -W \"%1\" -- \"$cur\"))\n"
                                         "        return ;;\n")
                              .arg(words(option.listed));
            break;
        case OptionEntry::Values::Files:
            valueCases += QStringLiteral("        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
                                         "        return ;;\n");
            break;
        // The COM names are fixed when the script is written, but the devices are asked for at
        // completion time, by running the tool's `ports` command and taking its second column
        // where that is not "-".
        case OptionEntry::Values::Ports: {
            QStringList comNumbers;
            for (int number = firstPortNumber; number <= lastPortNumber; ++number)
                comNumbers << portEntryName(number);
            // The devices as `ports` lists them, each once.
            valueCases +=
                QStringLiteral(
                    "        local devices\n"
                    "        devices=$(\"${words[0]}\" ports 2>/dev/null | awk '$2 != \"-\" "
                    "{ print $2 }' | sort -u)\n"
                    "        COMPREPLY=($(compgen -W \"%1 $devices\" -- \"$cur\"))\n"
                    "        return ;;\n")
                    .arg(words(comNumbers));
            break;
        }
        }
    }

    QString commandCases;
    QStringList commands;
    for (const CommandEntry& command : commandTable()) {
        commands += command.names;
        // A command without choices gets no branch, so nothing is suggested after it.
        if (command.choices.isEmpty())
            continue;
        commandCases += QStringLiteral("    %1)\n        case \"${args[*]}\" in\n")
                            .arg(command.names.join(QStringLiteral(" | ")));
        // The pattern is compared with the words after the command, joined by blanks, as a whole.
        // An empty list gives "", which matches while the first word is being typed; after `tag
        // speaker` it is "speaker" that matches.
        for (const WordChoice& choice : command.choices)
            commandCases +=
                QStringLiteral("        \"%1\") COMPREPLY=($(compgen -W \"%2\" -- \"$cur\")) ;;\n")
                    .arg(words(choice.after), words(choice.words));
        commandCases += QStringLiteral("        esac ;;\n");
    }

    commands.sort();
    // One arg() call with five texts fills the markers in a single pass, so a percent sign inside
    // an inserted piece is not taken for a marker. In the fixed text, a percent sign followed by a
    // digit would be. %3 becomes the pattern that skips an option and its value: in `--port COM3
    // tag` the command found is tag, not COM3.
    return QStringLiteral(
               "# bash completion for ork7350ctl, written by `ork7350ctl --bash-completion` from\n"
               "# the tables its parser reads: commands, options and their values.\n"
               "_ork7350ctl()\n"
               "{\n"
               "    local cur prev words cword\n"
               "    _init_completion 2>/dev/null || {\n"
               "        cur=${COMP_WORDS[COMP_CWORD]}\n"
               "        prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
               "        words=(\"${COMP_WORDS[@]}\")\n"
               "        cword=$COMP_CWORD\n"
               "    }\n"
               "\n"
               "    case $prev in\n"
               "%1"
               "    esac\n"
               "\n"
               "    if [[ $cur == -* ]]; then\n"
               "        COMPREPLY=($(compgen -W \"%2\" -- \"$cur\"))\n"
               "        return\n"
               "    fi\n"
               "\n"
               "    # The command is the first word that is no option nor an option's value;\n"
               "    # its words follow.\n"
               "    local i command= args=()\n"
               "    for ((i = 1; i < cword; i++)); do\n"
               "        case ${words[i]} in\n"
               "        %3) ((i++)) ;;\n"
               "        -*) ;;\n"
               "        *) if [[ -z $command ]]; then command=${words[i]}; else "
               "args+=(\"${words[i]}\"); fi ;;\n"
               "        esac\n"
               "    done\n"
               "    case $command in\n"
               "    \"\")\n"
               "        COMPREPLY=($(compgen -W \"%4\" -- \"$cur\")) ;;\n"
               "%5"
               "    esac\n"
               "}\n"
               "complete -F _ork7350ctl ork7350ctl\n")
        .arg(valueCases, words(allOptions), valued.join(QStringLiteral(" | ")), words(commands),
             commandCases);
}

} // namespace ork::ctl
