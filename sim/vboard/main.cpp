// ork7350-vboard: the ORK7350 evaluation board in software, on a pseudo-terminal
// (or a serial device), for the bench to talk to when no board is at hand.

#include "board/virtualboard.h"
#include "chip/eventtext.h"
#include "files/safefile.h"
#include "vboard/speechoutput.h"
#include "vboard/uhidbridge.h"
#include "vboard/wavfolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

using namespace ork::sim;

// Stays outside the unnamed namespace because speechoutput.h declares it for other files. The
// newline is joined to the text before writing, so a single fwrite() carries the whole line and
// lines from two threads don't mix.
void printLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Standard output is block-buffered when it is a pipe; without the flush a script waiting for
    // a line would not see it until the buffer filled.
    std::fflush(stdout);
}

namespace {

// Whether speech can reach a loudspeaker: a sound server's socket, or a card
// the kernel lists. Without either, espeak-ng's player prints pages of ALSA
// errors for every phrase and plays nothing.
bool soundOutputHere()
{
    // Being set is enough, even to an empty value; the server itself is not contacted.
    if (qEnvironmentVariableIsSet("PULSE_SERVER"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && (QFileInfo::exists(runtime + QStringLiteral("/pulse/native")) ||
                               QFileInfo::exists(runtime + QStringLiteral("/pipewire-0"))))
        return true;
    QFile cards(QStringLiteral("/proc/asound/cards"));
    if (!cards.open(QIODevice::ReadOnly))
        return false;
    // A listed card starts its line with a number and a bracket, as in " 0 [PCH", while "--- no
    // soundcards ---" doesn't match. The multiline option lets ^ match at the start of any line,
    // not just the first.
    static const QRegularExpression card(QStringLiteral("^ *[0-9]+ \\["),
                                         QRegularExpression::MultilineOption);
    return card.match(QString::fromLocal8Bit(cards.readAll())).hasMatch();
}

const QString programName = QStringLiteral("ork7350-vboard");

// Ends the process and doesn't return; callers use their values after it without a second check.
// exit() doesn't unwind the stack, so destructors of the callers' locals don't run.
void fail(const QString& text)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(programName), qPrintable(text));
    std::exit(1);
}

// The board's log on standard output, one line per frame, and its voice.
class BoardConsole final : public ChipObserver {
public:
    // Takes ownership of the voice. Null is allowed: frames are still logged, and the speech calls
    // below do nothing.
    explicit BoardConsole(std::unique_ptr<SpeechOutput> speech) : speech_(std::move(speech)) {}

    void reported(const BoardEvent& event) override { printLine(eventLine(event)); }
    void speechStarted(const Utterance& utterance) override
    {
        if (speech_)
            speech_->start(utterance);
    }
    void speechPaused() override
    {
        if (speech_)
            speech_->pause();
    }
    void speechResumed() override
    {
        if (speech_)
            speech_->resume();
    }
    void speechStopped() override
    {
        if (speech_)
            speech_->stop();
    }

private:
    std::unique_ptr<SpeechOutput> speech_;
};

// termios takes coded constants, not plain numbers. A speed outside the table gives B0, which
// stands for "none" here: 9600 gives B9600, 14400 gives B0. To termios itself B0 means hang up, so
// it must not be set as a line speed.
speed_t speedConstant(int baud)
{
    switch (baud) {
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B0;
    }
}

// A raw 8N1 line: no echo, no line editing, no translation of CR or LF.
bool makeRaw(int descriptor, speed_t speed)
{
    termios line{};
    // Starts from the current settings, so whatever isn't changed below is kept. This call fails
    // on anything that is not a terminal, which is how openSerialDevice() notices an ordinary
    // file.
    if (::tcgetattr(descriptor, &line) != 0)
        return false;
    ::cfmakeraw(&line);
    // CLOCAL ignores the modem control lines, so a cable without carrier detect still works; CREAD
    // turns the receiver on. cfmakeraw() sets neither.
    line.c_cflag |= CLOCAL | CREAD;
    if (speed != B0)
        ::cfsetspeed(&line, speed);
    return ::tcsetattr(descriptor, TCSANOW, &line) == 0;
}

// The open line. slaveKeeper stays -1 for a serial device, and with --uhid all fields keep their
// defaults. There is no destructor, so copying or returning a Line closes nothing.
struct Line {
    int descriptor = -1;
    int slaveKeeper = -1;
    QString path;
};

Line openPseudoTerminal()
{
    Line line;
    char name[256] = {};
    if (::openpty(&line.descriptor, &line.slaveKeeper, name, nullptr, nullptr) != 0)
        fail(QStringLiteral("can't open a pseudo-terminal: %1")
                 .arg(QString::fromLocal8Bit(std::strerror(errno))));
    // Raw at once: an echoing slave would send the board's answers back to it.
    makeRaw(line.slaveKeeper, B9600);
    // B0 leaves the speed as it is; only the raw mode is asked for here.
    makeRaw(line.descriptor, B0);
    // Holding the slave open keeps the line up while the bench closes and
    // reopens its port.
    line.path = QString::fromLocal8Bit(name);
    return line;
}

// The speed is checked first, so an unsupported one ends the program before the device is touched.
Line openSerialDevice(const QString& path, int baud)
{
    const speed_t speed = speedConstant(baud);
    if (speed == B0)
        fail(QStringLiteral("unsupported speed %1").arg(baud));
    Line line;
    line.path = path;
    // O_NOCTTY keeps the device from becoming the controlling terminal, whose hang-up would signal
    // this process. O_NONBLOCK lets open() return without waiting for a carrier, since CLOCAL is
    // set only afterwards by makeRaw().
    line.descriptor = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (line.descriptor < 0)
        fail(QStringLiteral("can't open %1: %2")
                 .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    if (!makeRaw(line.descriptor, speed))
        fail(QStringLiteral("%1 is not a serial line: %2")
                 .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    return line;
}

// Carries signals into the event loop: the handler writes to [1], a notifier watches [0]. It is
// global because a signal handler is given no context of its own.
int terminationPipe[2] = {-1, -1};

// Runs at an arbitrary point of the program, so it does nothing but write one byte, which is
// async-signal-safe. Qt calls, printing or exit() would not be allowed here.
void terminationSignalArrived(int signal)
{
    const unsigned char number = static_cast<unsigned char>(signal);
    // The interrupted code may be about to read errno from its own failed call; write() must not
    // change it.
    const int saved = errno;
    (void)!::write(terminationPipe[1], &number, 1);
    errno = saved;
}

// If the pipe can't be made, no handlers are installed and the signals keep the disposition they
// had. A signal arriving before exec() is not lost: its byte waits in the pipe until the loop
// runs.
void endOnTerminationSignals(QCoreApplication& app)
{
    // Nonblocking, so the handler can't hang on a full pipe; close-on-exec, so child programs
    // don't inherit the ends.
    if (::pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        unsigned char number = 0;
        // The shell's convention for an end by signal: SIGINT (2) gives 130, SIGTERM (15) gives
        // 143.
        if (::read(terminationPipe[0], &number, 1) == 1)
            app.exit(128 + number);
    });
    struct sigaction action {};
    action.sa_handler = terminationSignalArrived;
    sigemptyset(&action.sa_mask);
    // System calls that can be resumed go on after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    // Installed last, once the pipe and its notifier exist; earlier, the handler would write to
    // descriptor -1.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

int runUhidBridge(QCoreApplication& app, ChipObserver& console, const UhidBridgeSettings& settings)
{
    // Text that is not a number has become 0 in readOptions(), so it is refused here too.
    if (settings.outputReportBytes < 1 || settings.outputReportBytes > 4096)
        fail(QStringLiteral("bad output report length %1").arg(settings.outputReportBytes));
    UhidBridge bridge(&console, settings);
    QObject::connect(&bridge, &UhidBridge::said, &app, [](const QString& line) {
        printLine(QStringLiteral("%1: %2").arg(programName, line));
    });
    // quit() makes exec() return 0, so the program ends with success when the bridge goes, whether
    // unplugged on request or lost.
    QObject::connect(&bridge, &UhidBridge::gone, &app, &QCoreApplication::quit);
    QString error;
    if (!bridge.create(&error))
        fail(error);
    return app.exec();
}

// What the command line asks of the board.
struct BoardOptions {
    QString device; // empty: a pseudo-terminal
    int baud = 9600;
    // Only a placeholder: readOptions() refuses anything not above 0 and fills this in.
    double charactersPerSecond = 0;
    bool silent = false;
    // Unset means the sound card; when set it is not empty, as readOptions() refuses an empty
    // folder name.
    std::optional<QString> wavDir;
    bool onUhid = false;
    UhidBridgeSettings uhid;
};

// Turns the command line into BoardOptions or ends the program. Only what can be judged from the
// text is checked here; the speed and the report length are checked where they are used.
BoardOptions readOptions(const QCoreApplication& app)
{
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("The ORK7350 evaluation board in software. Without a device it opens a "
                       "pseudo-terminal and prints its path; point the bench's COM1 at it "
                       "(ORK7350_COM1=path)."));
    options.addHelpOption();
    options.addPositionalArgument(QStringLiteral("device"),
                                  QStringLiteral("A serial device to answer on instead."),
                                  QStringLiteral("[device]"));
    const QCommandLineOption wavDir(QStringLiteral("wav-dir"),
                                    QStringLiteral("Speak into one WAV file per utterance here."),
                                    QStringLiteral("dir"));
    const QCommandLineOption silent(QStringLiteral("silent"), QStringLiteral("Do not speak."));
    const QCommandLineOption baud(QStringLiteral("baud"),
                                  QStringLiteral("Line speed of the device (default 9600)."),
                                  QStringLiteral("speed"), QStringLiteral("9600"));
    const QCommandLineOption pace(
        QStringLiteral("chars-per-second"),
        QStringLiteral("Speaking pace at the default speed [s5] (default %1, the chip's own); "
                       "every speaking time scales with it, nothing else changes.")
            .arg(ChipModel::naturalCharactersPerSecond),
        QStringLiteral("N"), QString::number(ChipModel::naturalCharactersPerSecond));
    const QCommandLineOption uhid(
        QStringLiteral("uhid"),
        QStringLiteral("Be the board's USB bridge (HID 0fff:0002) through /dev/uhid instead of a "
                       "serial line; the bench reaches it with --usb. Needs root or access to "
                       "/dev/uhid."));
    const QCommandLineOption outputReportBytes(
        QStringLiteral("output-report-bytes"),
        QStringLiteral("With --uhid: data bytes of the bridge's output reports (default 32)."),
        QStringLiteral("bytes"), QString::number(bridge::reportBytes));
    const QCommandLineOption vanishAtReport(
        QStringLiteral("vanish-at-report"),
        QStringLiteral("With --uhid: unplug the bridge when this output report arrives."),
        QStringLiteral("n"), QStringLiteral("0"));
    options.addOptions({wavDir, silent, baud, pace, uhid, outputReportBytes, vanishAtReport});
    // Exits by itself on --help and on unknown options, so the code below sees only options
    // declared above.
    options.process(app);
    if (options.positionalArguments().size() > 1)
        options.showHelp(1);
    bool paceIsNumber = false;
    const double charactersPerSecond = options.value(pace).toDouble(&paceIsNumber);
    if (!paceIsNumber || !(charactersPerSecond > 0))
        fail(QStringLiteral("--chars-per-second needs a number above 0, not \"%1\"")
                 .arg(options.value(pace)));

    // A device and --uhid name two different lines to answer on; only one can be served.
    if (options.isSet(uhid) && !options.positionalArguments().isEmpty())
        options.showHelp(1);
    if (options.isSet(wavDir) && options.value(wavDir).isEmpty())
        fail(QStringLiteral("--wav-dir needs a folder"));
    BoardOptions read;
    if (!options.positionalArguments().isEmpty())
        read.device = options.positionalArguments().first();
    // Text that is not a number gives 0, which speedConstant() turns into B0 and
    // openSerialDevice() refuses. A pseudo-terminal doesn't use this value.
    read.baud = options.value(baud).toInt();
    read.charactersPerSecond = charactersPerSecond;
    read.silent = options.isSet(silent);
    if (options.isSet(wavDir))
        read.wavDir = options.value(wavDir);
    read.onUhid = options.isSet(uhid);
    // Filled by position, in the order of the fields of UhidBridgeSettings. The first two are both
    // int, so swapping them would still compile.
    read.uhid = {options.value(outputReportBytes).toInt(), options.value(vanishAtReport).toInt(),
                 charactersPerSecond};
    return read;
}

// The board's voice as the options ask and the machine allows, each choice
// told in one line; null when it speaks silently.
std::unique_ptr<SpeechOutput> openSpeech(const BoardOptions& options,
                                         std::unique_ptr<WavFolder> folder)
{
    if (options.silent) {
        printLine(QStringLiteral("%1: speech off").arg(programName));
        return nullptr;
    }
    // WAV files need no loudspeaker, so the sound check applies only when no folder was opened.
    if (!folder && !soundOutputHere()) {
        printLine(QStringLiteral("%1: speech off (no sound card or sound server here: the board "
                                 "speaks silently)")
                      .arg(programName));
        return nullptr;
    }
    QString error;
    // The folder is moved away here, so the branches below must ask options.wavDir, not `folder`,
    // which kind of speech was made.
    std::unique_ptr<SpeechOutput> speech = makeEspeakSpeech(std::move(folder), &error);
    if (!speech)
        printLine(QStringLiteral("%1: speech off (%2)").arg(programName, error));
    else if (options.wavDir)
        printLine(
            QStringLiteral("%1: speech into WAV files in %2").arg(programName, *options.wavDir));
    else
        printLine(QStringLiteral("%1: speech to the sound card").arg(programName));
    return speech;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(programName);
    const BoardOptions options = readOptions(app);

    // Refused before the line is opened and announced: a script waiting for
    // "listening on" never starts talking to a board that will not speak.
    std::unique_ptr<WavFolder> folder;
    // --silent wins over --wav-dir: the folder is then neither opened nor created.
    if (!options.silent && options.wavDir) {
        // A file size limit fails the write, which is told, instead of ending the board.
        ork::failWritesPastFileSizeLimit();
        QString error;
        if (!(folder = WavFolder::open(*options.wavDir, &error)))
            fail(error);
    }
    const Line line = options.onUhid             ? Line{}
                      : options.device.isEmpty() ? openPseudoTerminal()
                                                 : openSerialDevice(options.device, options.baud);
    // The first line: scripts and tests read the path from it.
    if (!options.onUhid)
        printLine(QStringLiteral("%1: listening on %2").arg(programName, line.path));

    // Built after the line is announced, so the message about speech comes after "listening on".
    // It is declared before the board or bridge that holds a pointer to it, and so is destroyed
    // after them.
    BoardConsole console(openSpeech(options, std::move(folder)));
    // Ended by a signal, the board leaves through the event loop, so the
    // speech output finishes the WAV file it is writing.
    endOnTerminationSignals(app);
    if (options.onUhid)
        return runUhidBridge(app, console, options.uhid);
    VirtualBoard board(line.descriptor, &console);
    board.setCharactersPerSecond(options.charactersPerSecond);
    // Connected before powerUp(), so a line lost from the very start is still told and ends the
    // program with 1.
    QObject::connect(&board, &VirtualBoard::lineLost, &app, [&](const QString& reason) {
        printLine(QStringLiteral("%1: line lost (%2)").arg(programName, reason));
        app.exit(1);
    });
    // Comes last: log, voice, signal handling and pace are in place before the board starts.
    board.powerUp();
    return app.exec();
}
