#include "link/portdirectory.h"

#include "link/serialdiscovery.h"

#include <QSettings>

namespace ork {

namespace {

const QString portsGroup = QStringLiteral("ports");

QString userSettingsFile()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("ork7350"),
                     QStringLiteral("ork7350-bench"))
        .fileName();
}

} // namespace

PortNumberStore::PortNumberStore() : fileName_(userSettingsFile()) {}

PortNumberStore::PortNumberStore(QString fileName) : fileName_(std::move(fileName)) {}

PortAssignments PortNumberStore::load() const
{
    QSettings settings(fileName_, QSettings::IniFormat);
    settings.beginGroup(portsGroup);
    std::map<QString, QString> entries;
    for (const QString& key : settings.childKeys()) {
        const QVariant value = settings.value(key);
        // A hand-edited value with commas reads back as a list: not an identity.
        if (value.typeId() == QMetaType::QString)
            entries[key] = value.toString();
    }
    return assignmentsFromEntries(entries);
}

bool PortNumberStore::save(const PortAssignments& assignments) const
{
    QSettings settings(fileName_, QSettings::IniFormat);
    // A damaged file is written afresh rather than patched.
    if (settings.status() == QSettings::FormatError)
        settings.clear();
    settings.remove(portsGroup);
    settings.beginGroup(portsGroup);
    for (const auto& [name, identity] : entriesFromAssignments(assignments))
        settings.setValue(name, identity);
    settings.endGroup();
    settings.sync();
    return settings.status() == QSettings::NoError;
}

PortTable refreshPortTable(const PortNumberStore& store, const QList<SerialDevice>& present)
{
    const PortAssignments stored = store.load();
    PortTable table{present, assignPortNumbers(present, stored)};
    if (table.assignments != stored)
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
