#include "link/portnumberstore.h"

#include "files/checkedsettings.h"
#include "link/serialdiscovery.h"

#include <map>

namespace ork {

namespace {

const QByteArray portsGroup = "ports";
// Numbers of [ports] the bench gave by itself, with the identity they were
// given to: a hand-edited [ports] line no longer matches and is the operator's.
const QByteArray provisionalGroup = "provisional";
const QByteArray namesGroup = "names";

// The string values of `group`, the last line of a key winning as in
// QSettings. `onlyStrings`, when given, is cleared if any value was not one
// or a key was given twice.
std::map<QString, QString> stringEntries(const IniText& text, QByteArrayView group,
                                         bool* onlyStrings = nullptr)
{
    std::map<QString, QString> entries;
    const std::vector<IniText::Entry> lines = text.entries(group);
    for (const IniText::Entry& entry : lines) {
        // A hand-edited value with commas reads back as a list: not an identity.
        if (entry.value)
            entries[entry.key] = *entry.value;
        else if (onlyStrings)
            *onlyStrings = false;
    }
    if (onlyStrings && entries.size() != lines.size())
        *onlyStrings = false;
    return entries;
}

PortNumberStore::Contents numbersIn(const IniText& text)
{
    PortNumberStore::Contents contents;
    PortNumbers& numbers = contents.numbers;
    bool onlyIdentities = true;
    const std::map<QString, QString> entries = stringEntries(text, portsGroup, &onlyIdentities);
    numbers.assignments = assignmentsFromEntries(entries);
    for (const auto& [name, identity] : stringEntries(text, provisionalGroup)) {
        const auto number = portNumberFromName(name);
        const auto held = number ? numbers.assignments.find(*number) : numbers.assignments.end();
        if (held != numbers.assignments.end() && held->second == identity.trimmed())
            numbers.provisional.insert(*number);
    }
    for (const auto& [name, product] : stringEntries(text, namesGroup)) {
        const auto number = portNumberFromName(name);
        if (number && numbers.assignments.contains(*number) && !product.trimmed().isEmpty())
            numbers.productNames[*number] = product.trimmed();
    }
    contents.needsRewrite =
        !onlyIdentities || entries != entriesFromAssignments(numbers.assignments);
    return contents;
}

// The bench's three groups then hold `numbers`; every other line stays.
void writeNumbers(IniText& text, const PortNumbers& numbers)
{
    std::vector<std::pair<QString, QString>> ports;
    for (const auto& [name, identity] : entriesFromAssignments(numbers.assignments))
        ports.emplace_back(name, identity);
    std::vector<std::pair<QString, QString>> provisional;
    for (const int number : numbers.provisional)
        if (numbers.assignments.contains(number))
            provisional.emplace_back(portEntryName(number), numbers.assignments.at(number));
    std::vector<std::pair<QString, QString>> names;
    for (const auto& [number, product] : numbers.productNames)
        names.emplace_back(portEntryName(number), product);
    text.replaceGroup(portsGroup, ports);
    text.replaceGroup(provisionalGroup, provisional);
    text.replaceGroup(namesGroup, names);
}

// What this run knows beyond the files: the numbers of a file left alone,
// and the lines not yet shown.
struct RunMemory {
    std::map<QString, PortNumbers> numbers;
    std::map<QString, QString> notices;
    std::map<QString, QString> told; // the last line for each file left alone
};

RunMemory& runMemory()
{
    static RunMemory memory;
    return memory;
}

// Once for each file while it is left alone for one reason: why.
void tell(const QString& fileName, const QString& problem)
{
    RunMemory& memory = runMemory();
    const QString line = fileName + u' ' + problem;
    if (memory.told[fileName] != line)
        memory.notices[fileName] = line;
    memory.told[fileName] = line;
}

// The file is usable again (or gone): should it be left alone later, that
// is told anew.
void untell(const QString& fileName)
{
    runMemory().told.erase(fileName);
}

} // namespace

PortNumberStore::PortNumberStore() : fileName_(benchSettingsFile()) {}

PortNumberStore::PortNumberStore(QString fileName) : fileName_(std::move(fileName)) {}

PortNumberStore::Contents PortNumberStore::read() const
{
    RunMemory& memory = runMemory();
    const SettingsRead file = readSettings(fileName_);
    if (!file.text) {
        if (file.missing) {
            untell(fileName_);
            memory.numbers.erase(fileName_);
            return {};
        }
        tell(fileName_, file.problem);
        return {memory.numbers[fileName_], false};
    }
    untell(fileName_);
    Contents contents = numbersIn(*file.text);
    memory.numbers[fileName_] = contents.numbers;
    return contents;
}

PortNumbers PortNumberStore::update(const std::function<PortNumbers(const PortNumbers&)>& change,
                                    bool* written) const
{
    std::optional<PortNumbers> result;
    const std::optional<QString> problem = updateSettings(fileName_, [&](IniText& text) {
        const Contents stored = numbersIn(text);
        result = change(stored.numbers);
        if (*result != stored.numbers || stored.needsRewrite)
            writeNumbers(text, *result);
    });
    if (written)
        *written = !problem;
    if (!problem)
        untell(fileName_);
    if (problem) {
        tell(fileName_, *problem);
        // A file that can be read but not written still holds the numbers.
        if (!result)
            result = change(read().numbers);
    }
    runMemory().numbers[fileName_] = *result;
    return *result;
}

bool PortNumberStore::save(const PortNumbers& numbers) const
{
    bool written = false;
    update([&](const PortNumbers&) { return numbers; }, &written);
    return written;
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
    update([&](PortNumbers numbers) {
        numbers.provisional.erase(portNumber);
        return numbers;
    });
}

PortTable refreshPortTable(const PortNumberStore& store, const QList<SerialDevice>& present)
{
    // Read and written under the file's lock: another bench numbering its
    // devices at the same moment keeps its numbers, and this one its own.
    const PortNumbers numbers =
        store.update([&](const PortNumbers& stored) { return numberPorts(present, stored); });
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
