#include "link/portdirectory.h"

#include "files/checkedfile.h"
#include "link/serialdiscovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <map>
#include <set>

namespace ork {

namespace {

const QString portsGroup = QStringLiteral("ports");

// Where QSettings' user scope puts it, found without making a QSettings: that
// reads the file by name at once.
QString userSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/ork7350/ork7350-bench.ini");
}

} // namespace

PortNumberStore::PortNumberStore() : fileName_(userSettingsFile()) {}

PortNumberStore::PortNumberStore(QString fileName) : fileName_(std::move(fileName)) {}

namespace {

// No hand-kept file of ours comes near this; a bigger one is taken as damaged.
constexpr qint64 settingsSizeLimit = 1 << 20;

// What this run knows beyond the files: the numbers of a file left alone,
// and the lines not yet shown.
struct RunMemory {
    std::map<QString, PortAssignments> numbers;
    std::map<QString, QString> notices;
    std::set<QString> told;
};

RunMemory& runMemory()
{
    static RunMemory memory;
    return memory;
}

// The user's file or why it is left alone.
CheckedFile openSettings(const QString& fileName, bool forWriting)
{
    CheckedFile file = forWriting ? CheckedFile::openForWriting(fileName, FileOwner::User)
                                  : CheckedFile::openForReading(fileName, FileOwner::User);
    if (!file.isOpen() && (forWriting || !file.isMissing()) &&
        runMemory().told.insert(fileName).second)
        runMemory().notices[fileName] = fileName + u' ' + file.problem();
    return file;
}

// QSettings opens its file by name and saves by replacing it, so it works on
// a private copy of the bytes; only a CheckedFile touches the user's file.
class PrivateCopy {
public:
    explicit PrivateCopy(const QByteArray& contents)
    {
        QFile copy(path());
        if (copy.open(QIODevice::WriteOnly))
            copy.write(contents);
    }
    QString path() const { return folder_.filePath(QStringLiteral("ports.ini")); }
    QByteArray contents() const
    {
        QFile copy(path());
        return copy.open(QIODevice::ReadOnly) ? copy.readAll() : QByteArray();
    }

private:
    QTemporaryDir folder_;
};

} // namespace

PortNumberStore::Contents PortNumberStore::read() const
{
    RunMemory& memory = runMemory();
    const CheckedFile file = openSettings(fileName_, false);
    if (!file.isOpen()) {
        if (file.isMissing())
            memory.numbers.erase(fileName_);
        return {memory.numbers[fileName_], false};
    }
    const auto bytes = file.read(settingsSizeLimit + 1);
    if (!bytes || bytes->size() > settingsSizeLimit)
        return {{}, true};
    const PrivateCopy copy(*bytes);
    QSettings settings(copy.path(), QSettings::IniFormat);
    settings.beginGroup(portsGroup);
    std::map<QString, QString> entries;
    bool onlyIdentities = true;
    for (const QString& key : settings.childKeys()) {
        const QVariant value = settings.value(key);
        // A hand-edited value with commas reads back as a list: not an identity.
        if (value.typeId() == QMetaType::QString)
            entries[key] = value.toString();
        else
            onlyIdentities = false;
    }
    Contents contents{assignmentsFromEntries(entries), false};
    contents.needsRewrite = settings.status() != QSettings::NoError || !onlyIdentities ||
                            entries != entriesFromAssignments(contents.assignments);
    memory.numbers[fileName_] = contents.assignments;
    return contents;
}

bool PortNumberStore::save(const PortAssignments& assignments) const
{
    runMemory().numbers[fileName_] = assignments;
    QDir().mkpath(QFileInfo(fileName_).path());
    const CheckedFile file = openSettings(fileName_, true);
    if (!file.isOpen())
        return false;
    // The file's other groups are kept; a damaged file is written afresh.
    const auto bytes = file.read(settingsSizeLimit + 1);
    bool damaged = !bytes || bytes->size() > settingsSizeLimit;
    if (!damaged) {
        const PrivateCopy parsed(*bytes);
        damaged = QSettings(parsed.path(), QSettings::IniFormat).status() != QSettings::NoError;
    }
    const PrivateCopy copy(damaged ? QByteArray() : *bytes);
    {
        QSettings settings(copy.path(), QSettings::IniFormat);
        settings.remove(portsGroup);
        settings.beginGroup(portsGroup);
        for (const auto& [name, identity] : entriesFromAssignments(assignments))
            settings.setValue(name, identity);
        settings.endGroup();
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return false;
    }
    return file.replaceContents(copy.contents());
}

QString PortNumberStore::takeNotice() const
{
    auto& notices = runMemory().notices;
    const auto found = notices.find(fileName_);
    if (found == notices.end())
        return {};
    QString notice = std::move(found->second);
    notices.erase(found);
    return notice;
}

QString takePortSettingsNotice()
{
    return PortNumberStore().takeNotice();
}

PortTable refreshPortTable(const PortNumberStore& store, const QList<SerialDevice>& present)
{
    const PortNumberStore::Contents stored = store.read();
    PortTable table{present, assignPortNumbers(present, stored.assignments)};
    if (table.assignments != stored.assignments || stored.needsRewrite)
        store.save(table.assignments);
    return table;
}

PortTable currentPortTable()
{
    return refreshPortTable(PortNumberStore(), presentSerialDevices());
}

namespace {

QString processEnvironment(const QString& name)
{
    return qEnvironmentVariable(name.toLatin1().constData());
}

} // namespace

ResolvedPort resolveSystemPort(int portNumber, const PortTable& table)
{
    return resolvePort(portNumber, processEnvironment, table.assignments, table.present);
}

ResolvedPort resolveSystemPort(int portNumber)
{
    // The variable needs no look at the devices (and leaves the settings alone).
    if (!processEnvironment(portEnvironmentVariable(portNumber)).isEmpty())
        return resolvePort(portNumber, processEnvironment, {}, {});
    return resolveSystemPort(portNumber, currentPortTable());
}

} // namespace ork
