#include "link/portnumberstore.h"

#include "files/checkedfile.h"
#include "files/checkedsettings.h"
#include "link/serialdiscovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <map>
#include <set>

namespace ork {

namespace {

const QString portsGroup = QStringLiteral("ports");
// Numbers of [ports] the bench gave by itself, with the identity they were
// given to: a hand-edited [ports] line no longer matches and is the operator's.
const QString provisionalGroup = QStringLiteral("provisional");
const QString namesGroup = QStringLiteral("names");

// `onlyStrings`, when given, is cleared if any value was not one.
std::map<QString, QString> stringEntries(QSettings& settings, const QString& group,
                                         bool* onlyStrings = nullptr)
{
    settings.beginGroup(group);
    std::map<QString, QString> entries;
    for (const QString& key : settings.childKeys()) {
        const QVariant value = settings.value(key);
        // A hand-edited value with commas reads back as a list: not an identity.
        if (value.typeId() == QMetaType::QString)
            entries[key] = value.toString();
        else if (onlyStrings)
            *onlyStrings = false;
    }
    settings.endGroup();
    return entries;
}

} // namespace

PortNumberStore::PortNumberStore() : fileName_(benchSettingsFile()) {}

PortNumberStore::PortNumberStore(QString fileName) : fileName_(std::move(fileName)) {}

namespace {

// What this run knows beyond the files: the numbers of a file left alone,
// and the lines not yet shown.
struct RunMemory {
    std::map<QString, PortNumbers> numbers;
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
    const auto bytes = readSettingsBytes(file);
    if (!bytes)
        return {{}, true};
    const SettingsCopy copy(*bytes);
    QSettings settings(copy.path(), QSettings::IniFormat);
    Contents contents;
    PortNumbers& numbers = contents.numbers;
    bool onlyIdentities = true;
    const std::map<QString, QString> entries = stringEntries(settings, portsGroup, &onlyIdentities);
    numbers.assignments = assignmentsFromEntries(entries);
    for (const auto& [name, identity] : stringEntries(settings, provisionalGroup)) {
        const auto number = portNumberFromName(name);
        const auto held = number ? numbers.assignments.find(*number) : numbers.assignments.end();
        if (held != numbers.assignments.end() && held->second == identity.trimmed())
            numbers.provisional.insert(*number);
    }
    for (const auto& [name, product] : stringEntries(settings, namesGroup)) {
        const auto number = portNumberFromName(name);
        if (number && numbers.assignments.contains(*number) && !product.trimmed().isEmpty())
            numbers.productNames[*number] = product.trimmed();
    }
    contents.needsRewrite = settings.status() != QSettings::NoError || !onlyIdentities ||
                            entries != entriesFromAssignments(numbers.assignments);
    memory.numbers[fileName_] = numbers;
    return contents;
}

bool PortNumberStore::save(const PortNumbers& numbers) const
{
    runMemory().numbers[fileName_] = numbers;
    QDir().mkpath(QFileInfo(fileName_).path());
    const CheckedFile file = openSettings(fileName_, true);
    if (!file.isOpen())
        return false;
    return rewriteSettings(file, [&](QSettings& settings) {
        for (const QString& group : {portsGroup, provisionalGroup, namesGroup})
            settings.remove(group);
        settings.beginGroup(portsGroup);
        for (const auto& [name, identity] : entriesFromAssignments(numbers.assignments))
            settings.setValue(name, identity);
        settings.endGroup();
        settings.beginGroup(provisionalGroup);
        for (const int number : numbers.provisional)
            if (numbers.assignments.contains(number))
                settings.setValue(portEntryName(number), numbers.assignments.at(number));
        settings.endGroup();
        settings.beginGroup(namesGroup);
        for (const auto& [number, product] : numbers.productNames)
            settings.setValue(portEntryName(number), product);
        settings.endGroup();
    });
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

void PortNumberStore::confirm(int portNumber) const
{
    PortNumbers numbers = loadNumbers();
    if (numbers.provisional.erase(portNumber) > 0)
        save(numbers);
}

PortTable refreshPortTable(const PortNumberStore& store, const QList<SerialDevice>& present)
{
    const PortNumberStore::Contents stored = store.read();
    const PortNumbers numbers = numberPorts(present, stored.numbers);
    if (numbers != stored.numbers || stored.needsRewrite)
        store.save(numbers);
    return PortTable{present, numbers.assignments, numbers.productNames};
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
    ResolvedPort resolved =
        resolvePort(portNumber, processEnvironment, table.assignments, table.present);
    if (!resolved.reservedFor.isEmpty()) {
        const auto name = table.productNames.find(portNumber);
        if (name != table.productNames.end())
            resolved.reservedForName = name->second;
    }
    return resolved;
}

ResolvedPort resolveSystemPort(int portNumber)
{
    // The variable needs no look at the devices (and leaves the settings alone).
    if (!processEnvironment(portEnvironmentVariable(portNumber)).isEmpty())
        return resolvePort(portNumber, processEnvironment, {}, {});
    return resolveSystemPort(portNumber, currentPortTable());
}

void confirmSystemPortNumber(int portNumber)
{
    if (processEnvironment(portEnvironmentVariable(portNumber)).isEmpty())
        PortNumberStore().confirm(portNumber);
}

} // namespace ork
