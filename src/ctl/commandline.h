#pragma once

#include "link/framelink.h"
#include "protocol/commandframe.h"
#include "synthesis/textencoder.h"
#include "synthesis/voicetags.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace ork::ctl {

// What a script can rely on; --help and the README list the same.
enum class ExitCode {
    Ok = 0,              // every frame received (41), and the chip went idle where waited for
    BadInput = 2,        // nothing was sent
    LinkUnavailable = 3, // the port or the bridge could not be opened
    Refused = 4,         // the chip answered 45
    NoAnswer = 5,        // nothing came within --timeout
    LinkLost = 6,        // the port or the bridge failed while in use
    // Ended by a signal, after closing the link (and sending 停止 to a chip
    // that may still speak): 128 + the signal's number.
    Hangup = 129,
    Interrupted = 130,
    Terminated = 143,
};

// Where the frames go: a serial line or the USB bridge.
struct LinkChoice {
    bool usb = false;
    SerialLine serial;
};

enum class Command {
    Say,
    Control,
    Hex,
    CacheStore,
    CachePlay,
    Tag,
    Wait,
    Ports,
    Run,
    Check,
    Export
};

// What export writes.
enum class ExportFormat { CHeader, Binary, Hex };

// A command line, understood but not yet read from files or encoded.
struct CtlRequest {
    Command command = Command::Say;
    CommandCode control = CommandCode::StatusQuery; // Control
    QString text;     // Say, CacheStore: the text itself; Hex: the hex text
    QString textFile; // Say, CacheStore, Run: read from here ("-": standard input)
    TextEncoding encoding = TextEncoding::Gbk;
    QByteArray inputEncoding = "UTF-8"; // of the text file or standard input, as ICU names it
    bool inputEncodingChosen = false;   // --input-encoding given: a byte-order mark decides nothing
    bool withHeader = false;            // Hex
    int number = 0;                     // CacheStore: start section; CachePlay: repeats; Tag: value
    VoiceTagSource tag = VoiceTagSource::Reset; // Tag
    LinkChoice link;
    bool wait = true;
    bool json = false;
    std::chrono::milliseconds timeout{5000};
    std::chrono::milliseconds deadline{0};             // for the whole run; 0: none
    bool dryRun = false;                               // print the frames, open no device
    QString logFile;                                   // the printed lines also go here
    bool keepGoing = false;                            // Run: a failed command does not end the run
    bool play = false;                                 // Check: speak each prompt and time it
    ExportFormat exportFormat = ExportFormat::CHeader; // Export
    // The options as given, so that each command of a run is read with them.
    QStringList options;
};

struct CommandLine {
    enum class Status { Run, Help, Version, Completion, Error };
    Status status = Status::Error;
    CtlRequest request;
    QString error; // Error: one line saying what is wrong
    QString help;  // Help: the whole text of --help; Completion: the bash script
};

// Reads the tool's arguments (the program name first, as in argv).
CommandLine parseCommandLine(const QStringList& arguments);

// One line of `run`'s commands, in the words of the command line, read with
// the run's options; the options that hold for the whole run (the link,
// --json, --log, --deadline, --dry-run) can't change in a line.
CommandLine parseRunLine(const CtlRequest& run, const QString& line);

// What the words after a command may be, for completion: after `after`,
// one of `words`.
struct WordChoice {
    QStringList after;
    QStringList words;
};

// One command of the tool: its names, its help, how its words are read.
// A new command is one more entry of commandTable().
struct CommandEntry {
    QStringList names;
    QString usage;   // "say [TEXT | -]"
    QString summary; // for --help, lines broken where they should be
    bool takesFile = false;
    // Fills `request` from the words after the command's name; one line
    // when they are wrong.
    std::optional<QString> (*read)(const QString& name, const QStringList& words,
                                   const QString& fileOption, CtlRequest& request) = nullptr;
    QList<WordChoice> choices;
};
const QList<CommandEntry>& commandTable();

// One option: its names and, for completion, what its value may be.
struct OptionEntry {
    QStringList names; // "f", "file"
    QString valueName; // empty: a switch
    enum class Values { None, Listed, Files, Ports } values = Values::None;
    QStringList listed; // Listed
    bool hidden = false;
    bool wholeRun = false; // can't change in a line of `run`
};
const QList<OptionEntry>& optionTable();

// The bash completion script, from the two tables; the devices present are
// asked of `ork7350ctl ports` when --port's value is completed.
QString bashCompletionScript();

} // namespace ork::ctl
