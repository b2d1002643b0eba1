#include "ctl/commandline.h"

#include "ctl/localetext.h"

#include "link/portnumbering.h"
#include "link/qtserialport.h"
#include "protocol/commandframe.h"
#include "synthesis/voicetags.h"

#include <QCommandLineParser>

#include <algorithm>
#include <cmath>

namespace ork::ctl {

namespace {

const char* const description =
    R"(Sends the ORK7350 bench's frames from a shell: the same frames, encoder,
code table, cut and answer table as the bench window.

Commands:
  say [TEXT | -]           speak TEXT, standard input (-) or --file; voice tags
                           such as [v3] in the text are read by the chip. A text
                           longer than one frame is sent in frames cut at
                           sentence ends, each after the chip is idle again; a
                           file or standard input is read as it is sent, so an
                           endless one is spoken until it ends or is stopped.
  stop | pause | resume | sleep | wake
                           the control commands
  query                    asks the chip and prints its state
  wait                     asks until the chip is idle (bound it with --deadline)
  hex "FD 00 01 21"        sends the bytes as typed (pairs, one separator each);
                           --with-header puts the synthesis header in front
  cache store N [TEXT|-]   stores the text in the chip's cache from section N (0-15)
  cache play N             plays the cache N times (1-15), in --encoding
  tag speaker NAME|0-5     Lenavi Orrick Tobas Mirela Quaddo Pelinu
  tag volume|speed|tone N  N 0 to 10, as [v5] ...
  tag reset                [d]
  ports                    lists the serial devices with their COM numbers
  check [-f FILE | -]      checks a prompt file (one prompt a line, or
                           NAME<TAB>TEXT): characters the encoding can't carry,
                           malformed tags, frames and cuts; status 1 when any
                           prompt is not clean. --play speaks each and times it
  export [-f FILE | -] --format c|bin|hex
                           the frames of each prompt, for firmware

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
unless --input-encoding says otherwise; text that does not decode is refused
with the byte offset where it goes wrong, before anything is sent (a file is
checked whole first; a pipe or device, read as it is sent, stops there).
--no-wait sends a text of one frame only: a longer one is refused (status 2)
and nothing is sent.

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
  6    the port or the bridge failed while in use (unplugged, hung up), or the
       --log file could not be written (a full disk): the run went on without it
  129  SIGHUP, 130 SIGINT, 143 SIGTERM)";

constexpr int lastSection = 15;
constexpr int maxRepeats = 15;
constexpr int maxTagNumber = 10;

template <typename Value> struct Named {
    const char* name;
    Value value;
};

// What `name` stands for in one of the tables of words below.
template <typename Value, size_t count>
std::optional<Value> valueNamed(const Named<Value> (&names)[count], const QString& name,
                                Qt::CaseSensitivity sensitivity = Qt::CaseSensitive)
{
    for (const Named<Value>& known : names)
        if (name.compare(QLatin1String(known.name), sensitivity) == 0)
            return known.value;
    return std::nullopt;
}

constexpr Named<CommandCode> controlNames[] = {
    {"stop", CommandCode::Stop},     {"pause", CommandCode::Pause},
    {"resume", CommandCode::Resume}, {"query", CommandCode::StatusQuery},
    {"sleep", CommandCode::Sleep},   {"wake", CommandCode::WakeUp}};

constexpr Named<VoiceTagSource> tagNames[] = {{"speaker", VoiceTagSource::Speaker},
                                              {"volume", VoiceTagSource::Volume},
                                              {"speed", VoiceTagSource::Speed},
                                              {"tone", VoiceTagSource::Tone},
                                              {"reset", VoiceTagSource::Reset}};

constexpr Named<TextEncoding> encodingNames[] = {{"gb2312", TextEncoding::Gb2312},
                                                 {"gbk", TextEncoding::Gbk},
                                                 {"big5", TextEncoding::Big5},
                                                 {"utf16le", TextEncoding::Utf16LittleEndian},
                                                 {"utf16be", TextEncoding::Utf16BigEndian}};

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
    QStringList speeds;
    for (const qint32 speed : lineSpeeds)
        speeds << (speed == defaultSpeed ? QStringLiteral("%1 (default)").arg(speed)
                                         : QString::number(speed));
    const QString last = speeds.takeLast();
    return speeds.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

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
    if (const std::optional<int> number = portNumberFromName(port))
        line.portNumber = *number;
    else
        line.device = port;
}

std::optional<QString> readTextArguments(const QStringList& words, CtlRequest& request,
                                         const QString& fileOption)
{
    if (!fileOption.isEmpty()) {
        if (!words.isEmpty())
            return QStringLiteral("give the text or --file, not both");
        request.textFile = fileOption;
    } else if (words == QStringList{QStringLiteral("-")}) {
        request.textFile = QStringLiteral("-");
    } else if (words.isEmpty()) {
        return QStringLiteral("no text to send: give it, - for standard input, or --file");
    } else {
        request.text = words.join(QLatin1Char(' '));
    }
    return std::nullopt;
}

std::optional<QString> readTag(const QStringList& words, CtlRequest& request)
{
    if (words.isEmpty())
        return QStringLiteral("tag needs speaker, volume, speed, tone or reset");
    const QString tagName = words[0].toLower();
    const std::optional<VoiceTagSource> tag = valueNamed(tagNames, tagName);
    if (tag == VoiceTagSource::Reset) {
        request.tag = *tag;
        return words.size() == 1 ? std::nullopt
                                 : std::optional(QStringLiteral("tag reset takes no value"));
    }
    if (words.size() != 2)
        return QStringLiteral("tag %1 takes one value").arg(tagName);
    if (tag == VoiceTagSource::Speaker) {
        request.tag = *tag;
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
    if (!tag)
        return QStringLiteral("unknown tag \"%1\": speaker, volume, speed, tone or reset")
            .arg(words[0]);
    request.tag = *tag;
    const auto value = numberIn(words[1], 0, maxTagNumber);
    if (!value)
        return QStringLiteral("tag %1 takes 0 to 10, not \"%2\"").arg(tagName, words[1]);
    request.number = *value;
    return std::nullopt;
}

std::optional<QString> readCache(const QStringList& words, CtlRequest& request,
                                 const QString& fileOption)
{
    if (words.size() < 2)
        return QStringLiteral("cache needs store N TEXT or play N");
    if (words[0] == QLatin1String("store")) {
        request.command = Command::CacheStore;
        const auto section = numberIn(words[1], 0, lastSection);
        if (!section)
            return QStringLiteral("cache store: section 0 to 15, not \"%1\"").arg(words[1]);
        request.number = *section;
        return readTextArguments(words.mid(2), request, fileOption);
    }
    if (words[0] == QLatin1String("play")) {
        request.command = Command::CachePlay;
        const auto repeats = words.size() == 2 ? numberIn(words[1], 1, maxRepeats) : std::nullopt;
        if (!repeats)
            return QStringLiteral("cache play: repeats 1 to 15, not \"%1\"")
                .arg(words.mid(1).join(QLatin1Char(' ')));
        request.number = *repeats;
        return std::nullopt;
    }
    return QStringLiteral("cache needs store or play, not \"%1\"").arg(words[0]);
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(description));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    const QCommandLineOption version(
        {QStringLiteral("v"), QStringLiteral("version")},
        QStringLiteral("Shows the version and the code table the tool uses."));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("COMn (as the window numbers them) or a device."),
                                  QStringLiteral("DEVICE|COMn"));
    const QCommandLineOption baud(QStringLiteral("baud"),
                                  speedList(SerialLine().baudRate) + QLatin1Char('.'),
                                  QStringLiteral("speed"), QString::number(SerialLine().baudRate));
    const QCommandLineOption usb(QStringLiteral("usb"),
                                 QStringLiteral("Through the board's USB bridge instead."));
    const QCommandLineOption encoding(
        QStringLiteral("encoding"),
        QStringLiteral("gb2312, gbk (default), big5, utf16le or utf16be; also the encoding byte "
                       "of hex --with-header and of cache play."),
        QStringLiteral("name"), QStringLiteral("gbk"));
    const QCommandLineOption file(
        {QStringLiteral("f"), QStringLiteral("file")},
        QStringLiteral("Reads the text from this file (see --input-encoding)."),
        QStringLiteral("FILE"));
    const QCommandLineOption inputEncoding(
        QStringLiteral("input-encoding"),
        QStringLiteral("The encoding of --file and standard input: utf-8 (default), gbk, "
                       "gb18030, big5, utf-16le or utf-16be."),
        QStringLiteral("name"), QStringLiteral("utf-8"));
    const QCommandLineOption noWait(
        QStringLiteral("no-wait"),
        QStringLiteral("Waits for the frame's 41 only, not for idle; a text longer than one "
                       "frame is refused."));
    const QCommandLineOption deadline(
        QStringLiteral("deadline"),
        QStringLiteral("Ends the whole run after this many seconds (status 5)."),
        QStringLiteral("seconds"));
    const QCommandLineOption dryRun(
        QStringLiteral("dry-run"),
        QStringLiteral("Prints the frames the command would send; opens no device."));
    const QCommandLineOption log(
        QStringLiteral("log"),
        QStringLiteral("Appends every line printed (and the error line) to this file too."),
        QStringLiteral("FILE"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("Seconds to wait for any answer (default 5)."),
                                     QStringLiteral("seconds"), QStringLiteral("5"));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Prints JSON lines instead of text lines."));
    const QCommandLineOption withHeader(
        QStringLiteral("with-header"),
        QStringLiteral("hex: puts the synthesis header in front, as 添加命令头播放 does."));
    const QCommandLineOption play(
        QStringLiteral("play"),
        QStringLiteral("check: speaks each prompt on the board and prints its speaking time."));
    const QCommandLineOption exportFormat(QStringLiteral("format"),
                                          QStringLiteral("export: c (a C header), bin or hex."),
                                          QStringLiteral("c|bin|hex"), QStringLiteral("c"));
    parser.addOptions({help, version, port, baud, usb, encoding, inputEncoding, file, noWait,
                       timeout, deadline, json, withHeader, dryRun, log, play, exportFormat});
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("say, stop, pause, resume, query, wait, sleep, "
                                                "wake, hex, cache, tag or ports (see above)."),
                                 QStringLiteral("command [arguments]"));

    if (!parser.parse(arguments))
        return error(parser.errorText());
    if (parser.isSet(help)) {
        CommandLine line;
        line.status = CommandLine::Status::Help;
        line.help = parser.helpText();
        return line;
    }
    if (parser.isSet(version)) {
        CommandLine line;
        line.status = CommandLine::Status::Version;
        return line;
    }

    CtlRequest request;
    const std::optional<TextEncoding> chosenEncoding =
        valueNamed(encodingNames, parser.value(encoding), Qt::CaseInsensitive);
    if (!chosenEncoding)
        return error(QStringLiteral("unknown encoding \"%1\": gb2312, gbk, big5, utf16le or "
                                    "utf16be")
                         .arg(parser.value(encoding)));
    request.encoding = *chosenEncoding;

    const std::optional<int> speed = numberIn(parser.value(baud), 1, lineSpeeds.back());
    if (!speed || std::find(lineSpeeds.begin(), lineSpeeds.end(), *speed) == lineSpeeds.end())
        return error(
            QStringLiteral("--baud takes %1, not \"%2\"").arg(speedList(), parser.value(baud)));
    request.link.serial.baudRate = *speed;
    if (parser.isSet(usb) && parser.isSet(port))
        return error(QStringLiteral("choose --port or --usb, not both"));
    request.link.usb = parser.isSet(usb);
    if (parser.isSet(port)) {
        if (parser.value(port).trimmed().isEmpty())
            return error(QStringLiteral("--port needs a device or COMn, not an empty name"));
        chooseLink(parser.value(port), request.link.serial);
    }
    const std::optional<QByteArray> textEncoding = inputEncodingNamed(parser.value(inputEncoding));
    if (!textEncoding)
        return error(QStringLiteral("unknown --input-encoding \"%1\": %2")
                         .arg(parser.value(inputEncoding), QLatin1String(inputEncodingNames)));
    request.inputEncoding = *textEncoding;

    bool isNumber = false;
    const double seconds = parser.value(timeout).toDouble(&isNumber);
    if (!isNumber || !(seconds > 0) || seconds > 24 * 3600)
        return error(QStringLiteral("--timeout takes seconds above 0, not \"%1\"")
                         .arg(parser.value(timeout)));
    request.timeout = std::chrono::milliseconds(std::llround(std::ceil(seconds * 1000)));
    if (parser.isSet(deadline)) {
        const double limit = parser.value(deadline).toDouble(&isNumber);
        if (!isNumber || !(limit > 0) || limit > 7 * 24 * 3600)
            return error(QStringLiteral("--deadline takes seconds above 0, not \"%1\"")
                             .arg(parser.value(deadline)));
        request.deadline = std::chrono::milliseconds(std::llround(std::ceil(limit * 1000)));
    }
    request.dryRun = parser.isSet(dryRun);
    if (parser.isSet(log) && parser.value(log).isEmpty())
        return error(QStringLiteral("--log needs a file name"));
    request.logFile = parser.value(log);
    request.wait = !parser.isSet(noWait);
    request.json = parser.isSet(json);
    request.withHeader = parser.isSet(withHeader);

    QStringList words = parser.positionalArguments();
    if (words.isEmpty())
        return error(QStringLiteral("no command: say, stop, pause, resume, query, wait, sleep, "
                                    "wake, hex, cache, tag or ports (--help)"));
    const QString command = words.takeFirst();
    const QString fileOption = parser.value(file);
    const bool prompts = command == QLatin1String("check") || command == QLatin1String("export");
    if (!fileOption.isEmpty() && command != QLatin1String("say") &&
        command != QLatin1String("cache") && !prompts)
        return error(QStringLiteral("--file is for say, cache store, check and export"));
    if (parser.isSet(play) && command != QLatin1String("check"))
        return error(QStringLiteral("--play is for check"));
    if (parser.isSet(exportFormat) && command != QLatin1String("export"))
        return error(QStringLiteral("--format is for export"));
    if (request.withHeader && command != QLatin1String("hex"))
        return error(QStringLiteral("--with-header is for hex"));

    std::optional<QString> problem;
    if (command == QLatin1String("say")) {
        request.command = Command::Say;
        problem = readTextArguments(words, request, fileOption);
    } else if (const std::optional<CommandCode> control = valueNamed(controlNames, command)) {
        request.command = Command::Control;
        request.control = *control;
        if (!words.isEmpty())
            problem = QStringLiteral("%1 takes no arguments").arg(command);
    } else if (command == QLatin1String("wait") || command == QLatin1String("ports")) {
        request.command = command == QLatin1String("wait") ? Command::Wait : Command::Ports;
        if (!words.isEmpty())
            problem = QStringLiteral("%1 takes no arguments").arg(command);
    } else if (command == QLatin1String("hex")) {
        request.command = Command::Hex;
        if (words.isEmpty())
            problem = QStringLiteral("hex needs the bytes, e.g. hex \"FD 00 01 21\"");
        request.text = words.join(QLatin1Char(' '));
    } else if (command == QLatin1String("cache")) {
        problem = readCache(words, request, fileOption);
    } else if (command == QLatin1String("tag")) {
        request.command = Command::Tag;
        problem = readTag(words, request);
    } else if (prompts) {
        request.command = command == QLatin1String("check") ? Command::Check : Command::Export;
        request.play = parser.isSet(play);
        constexpr Named<ExportFormat> formats[] = {{"c", ExportFormat::CHeader},
                                                   {"bin", ExportFormat::Binary},
                                                   {"hex", ExportFormat::Hex}};
        if (const auto chosen = valueNamed(formats, parser.value(exportFormat)))
            request.exportFormat = *chosen;
        else
            problem = QStringLiteral("--format takes c, bin or hex, not \"%1\"")
                          .arg(parser.value(exportFormat));
        if (!problem)
            problem = readTextArguments(words, request, fileOption);
    } else {
        problem = QStringLiteral("unknown command \"%1\" (--help)").arg(command);
    }
    if (problem)
        return error(*problem);

    CommandLine line;
    line.status = CommandLine::Status::Run;
    line.request = request;
    return line;
}

} // namespace ork::ctl
