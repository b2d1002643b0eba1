// The bash completion, run in bash, against the tables the parser reads.
#include "ctl/commandline.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <filesystem>

namespace {

using namespace ork::ctl;

// The program built beside this test binary. The port test gives bash this path as the first word,
// where the other tests give the bare name.
QString builtProgram()
{
    const auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    return QString::fromStdString((folder / "ork7350ctl").string());
}

// Writes the completion script to a temporary folder for each test and asks a real bash what it
// offers. GoogleTest makes a new fixture object per test, so no script is shared between them.
class Completion : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so bash isn't started without
        // a script.
        ASSERT_TRUE(folder_.isValid());
        script_ = folder_.filePath(QStringLiteral("ork7350ctl"));
        QFile file(script_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is flushed and closed when `file` goes out of scope at the end of SetUp, before
        // a test lets bash source it.
        file.write(bashCompletionScript().toUtf8());
    }

    // What bash offers for the last of `words` (the program first).
    QStringList
    offered(const QStringList& words,
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) const
    {
        QProcess bash;
        bash.setProcessEnvironment(environment);
        // After -c and its command string, bash takes the next argument as $0, here the script's
        // path, and the rest as "$@". For the words ork7350ctl, --port and an empty one, $# is 3
        // and COMP_CWORD becomes 2, the index of the empty word being completed.
        const QStringList arguments{
            QStringLiteral("-c"),
            QStringLiteral("source \"$0\"; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); "
                           "_ork7350ctl; printf '%s\\n' \"${COMPREPLY[@]}\""),
            script_};
        bash.start(QStringLiteral("bash"), arguments + words);
        EXPECT_TRUE(bash.waitForFinished(10000));
        EXPECT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().toStdString();
        // With nothing to offer, printf still writes one empty line; skipping empty parts turns
        // that into an empty list.
        return QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Removes the folder and the script in it when the fixture is destroyed.
    QTemporaryDir folder_;
    QString script_;
};

// Works on its own copy, for comparisons where the order of the offers doesn't matter.
QStringList sorted(QStringList words)
{
    words.sort();
    return words;
}

TEST_F(Completion, OffersEveryCommandOfTheTable)
{
    QStringList names;
    for (const CommandEntry& command : commandTable())
        names += command.names;
    EXPECT_EQ(sorted(offered({QStringLiteral("ork7350ctl"), QString()})), sorted(names));
    // After options and their values too.
    EXPECT_EQ(sorted(offered({QStringLiteral("ork7350ctl"), QStringLiteral("--baud"),
                              QStringLiteral("9600"), QStringLiteral("--json"), QString()})),
              sorted(names));
    // Compared unsorted, so the order of the offers counts here.
    EXPECT_EQ(offered({QStringLiteral("ork7350ctl"), QStringLiteral("w")}),
              (QStringList{QStringLiteral("wait"), QStringLiteral("wake")}));
}

TEST_F(Completion, OffersEveryOptionItsParserTakes)
{
    QStringList options;
    // Hidden options are left out of the expectation, so offering one makes the comparison fail.
    // The last of an option's names is the one written after the two dashes.
    for (const OptionEntry& option : optionTable())
        if (!option.hidden)
            options << QStringLiteral("--") + option.names.last();
    EXPECT_EQ(sorted(offered({QStringLiteral("ork7350ctl"), QStringLiteral("--")})),
              sorted(options));
    // Each value offered is one the parser takes.
    for (const OptionEntry& option : optionTable()) {
        // Only options with a fixed list can be compared with the table; the port test below
        // covers values that depend on the machine.
        if (option.values != OptionEntry::Values::Listed)
            continue;
        const QString name = QStringLiteral("--") + option.names.last();
        const QStringList values = offered({QStringLiteral("ork7350ctl"), name, QString()});
        EXPECT_EQ(values, option.listed) << name.toStdString();
        // An option that belongs to one command is tried with it.
        const QStringList command = name == QLatin1String("--format")
                                        ? QStringList{QStringLiteral("export"), QStringLiteral("-")}
                                        : QStringList{QStringLiteral("stop")};
        for (const QString& value : values) {
            // Offers and parser are checked against each other: a value that is listed in the
            // table but refused by the parser fails here.
            const CommandLine line =
                parseCommandLine(QStringList{QStringLiteral("ork7350ctl"), name, value} + command);
            EXPECT_EQ(line.status, CommandLine::Status::Run)
                << name.toStdString() << " " << value.toStdString() << ": "
                << line.error.toStdString();
        }
    }
}

TEST_F(Completion, OffersTheWordsOfEachCommandThatItsParserTakes)
{
    for (const CommandEntry& command : commandTable()) {
        for (const WordChoice& choice : command.choices) {
            // The words typed so far: for the numbers of tag volume, choice.after holds "volume",
            // so this gives "ork7350ctl tag volume". The empty word added below asks for all that
            // can follow.
            const QStringList before =
                QStringList{QStringLiteral("ork7350ctl"), command.names.first()} + choice.after;
            EXPECT_EQ(offered(before + QStringList{QString()}), choice.words)
                << before.join(u' ').toStdString();
            for (const QString& word : choice.words) {
                // A word the completion goes on from (tag volume), or one
                // that ends the command (tag volume 7), or that a text
                // follows (cache store 3 TEXT).
                const QStringList words = before + QStringList{word};
                // True if another choice of the same command continues from this word. "tag
                // volume" is incomplete for the parser but leads on to the numbers, so it is a
                // valid offer.
                const bool leadsOn = std::any_of(
                    command.choices.begin(), command.choices.end(), [&](const WordChoice& next) {
                        return next.after == choice.after + QStringList{word};
                    });
                const CommandLine line = parseCommandLine(words);
                // The extra "x" stands for a text: "cache store 3" can't run alone, but "cache
                // store 3 x" can.
                const CommandLine withText = parseCommandLine(words + QStringList{u"x"_qs});
                EXPECT_TRUE(leadsOn || line.status == CommandLine::Status::Run ||
                            withText.status == CommandLine::Status::Run)
                    << words.join(u' ').toStdString() << ": " << line.error.toStdString();
            }
        }
    }
    // The numbers the parser refuses are not offered.
    EXPECT_FALSE(offered({QStringLiteral("ork7350ctl"), QStringLiteral("tag"),
                          QStringLiteral("volume"), QString()})
                     .contains(u"11"_qs));
    EXPECT_EQ(parseCommandLine({u"ork7350ctl"_qs, u"tag"_qs, u"volume"_qs, u"11"_qs}).status,
              CommandLine::Status::Error);
}

TEST_F(Completion, PortsAreTheListsNumbersAndTheDevicesPortsShows)
{
    // The device that `ports` lists for COM5 here, whatever the machine has.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Bash inherits this environment and passes it to programs it starts, so the test can rely on
    // one known device.
    environment.insert(QStringLiteral("ORK7350_COM5"), QStringLiteral("/dev/ork7350-test-device"));
    const QStringList ports =
        offered({builtProgram(), QStringLiteral("--port"), QString()}, environment);
    // Checked by contains, not by equality, because the machine may add devices of its own.
    for (int number = 1; number <= 20; ++number)
        EXPECT_TRUE(ports.contains(QStringLiteral("COM%1").arg(number))) << number;
    EXPECT_TRUE(ports.contains(u"/dev/ork7350-test-device"_qs)) << ports.join(u' ').toStdString();
    // The prefix alone decides, so COM1 brings COM10 to COM19 as well, while COM2, COM20 and the
    // device path drop out. That makes an exact comparison possible on any machine.
    EXPECT_EQ(
        offered({builtProgram(), QStringLiteral("--port"), QStringLiteral("COM1")}, environment),
        (QStringList{u"COM1"_qs, u"COM10"_qs, u"COM11"_qs, u"COM12"_qs, u"COM13"_qs, u"COM14"_qs,
                     u"COM15"_qs, u"COM16"_qs, u"COM17"_qs, u"COM18"_qs, u"COM19"_qs}));
}

} // namespace
