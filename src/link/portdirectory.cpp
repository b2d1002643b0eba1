#include "link/portdirectory.h"

#include "link/serialdiscovery.h"

#include <QSettings>

namespace ork {

namespace {

const QString portsGroup = QStringLiteral("ports");
// Numbers of [ports] the bench gave by itself, with the identity they were
// given to: a hand-edited [ports] line no longer matches and is the operator's.
const QString provisionalGroup = QStringLiteral("provisional");
const QString namesGroup = QStringLiteral("names");

std::map<QString, QString> stringEntries(QSettings& settings, const QString& group)
{
    settings.beginGroup(group);
    std::map<QString, QString> entries;
    for (const QString& key : settings.childKeys()) {
        const QVariant value = settings.value(key);
        // A hand-edited value with commas reads back as a list: not an identity.
        if (value.typeId() == QMetaType::QString)
            entries[key] = value.toString();
    }
    settings.endGroup();
    return entries;
}

QString userSettingsFile()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("ork7350"),
                     QStringLiteral("ork7350-bench"))
        .fileName();
}

} // namespace

PortNumberStore::PortNumberStore() : fileName_(userSettingsFile()) {}

PortNumberStore::PortNumberStore(QString fileName) : fileName_(std::move(fileName)) {}

PortNumbers PortNumberStore::loadNumbers() const
{
    QSettings settings(fileName_, QSettings::IniFormat);
    PortNumbers numbers;
    numbers.assignments = assignmentsFromEntries(stringEntries(settings, portsGroup));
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
    return numbers;
}

bool PortNumberStore::save(const PortNumbers& numbers) const
{
    QSettings settings(fileName_, QSettings::IniFormat);
    // A damaged file is written afresh rather than patched.
    if (settings.status() == QSettings::FormatError)
        settings.clear();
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
    settings.sync();
    return settings.status() == QSettings::NoError;
}

void PortNumberStore::confirm(int portNumber) const
{
    PortNumbers numbers = loadNumbers();
    if (numbers.provisional.erase(portNumber) > 0)
        save(numbers);
}

PortTable refreshPortTable(const PortNumberStore& store, const QList<SerialDevice>& present)
{
    const PortNumbers stored = store.loadNumbers();
    const PortNumbers numbers = numberPorts(present, stored);
    if (numbers != stored)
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
