/*
 * Ties COM numbers to device identities and turns a number back into a device node. Stored text
 * entries become a number-to-identity map, numberPorts merges that map with the devices present,
 * and resolvePort looks a number up in the result. The identity string joins these steps and is
 * compared exactly, so a change in how it is built would orphan the stored numbers. Nothing is
 * remembered between calls: the caller passes in the stored numbers and keeps what comes back.
 */
#include "link/portnumbering.h"

#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace ork {

namespace {

// "ttyUSB2" before "ttyUSB10".
bool nodeOrder(const QString& a, const QString& b)
{
    // The lazy prefix leaves the whole run of digits to the second group: "ttyUSB10" splits into
    // "ttyUSB" and 10. Names with different prefixes, or without a trailing number, compare as
    // plain text.
    static const QRegularExpression trailingNumber(QStringLiteral("^(.*?)(\\d+)$"));
    const auto ma = trailingNumber.match(a);
    const auto mb = trailingNumber.match(b);
    if (ma.hasMatch() && mb.hasMatch() && ma.captured(1) == mb.captured(1))
        return ma.captured(2).toULongLong() < mb.captured(2).toULongLong();
    return a < b;
}

} // namespace

QString usbSerialIdentity(const UsbSerialFacts& facts)
{
    // The "@" sets a plug position apart from a serial number. An adapter known this way counts as
    // a new device once it is moved to another USB port.
    const QString which =
        facts.serialNumber.isEmpty() ? QLatin1Char('@') + facts.portPath : facts.serialNumber;
    // One arg() call with all four values substitutes them in a single pass, so a "%1" inside a
    // serial number stays as it is.
    return QStringLiteral("usb:%1:%2:%3:%4")
        .arg(facts.vendorId.toLower(), facts.productId.toLower(), which, facts.interfaceNumber);
}

QString onBoardSerialIdentity(const QString& node)
{
    return QStringLiteral("tty:") + node;
}

PortNumbers numberPorts(const QList<SerialDevice>& present, const PortNumbers& stored)
{
    PortNumbers result;
    // Identities already placed or queued, so a device listed twice gets one number. The map is
    // walked in ascending order, so the lower of two numbers storing one identity keeps it.
    std::set<QString> known;
    for (const auto& [number, identity] : stored.assignments) {
        if (number < firstPortNumber || number > lastPortNumber || identity.isEmpty() ||
            known.contains(identity))
            continue;
        result.assignments[number] = identity;
        known.insert(identity);
    }

    struct Newcomer {
        QString identity;
        QString node;
        bool onUsb;
    };
    QList<Newcomer> newcomers;
    for (const SerialDevice& device : present) {
        if (device.identity.isEmpty() || known.contains(device.identity))
            continue;
        known.insert(device.identity);
        newcomers.append({device.identity, device.node, device.onUsb});
    }
    const bool adapterArrived =
        std::any_of(newcomers.begin(), newcomers.end(), [](const Newcomer& n) { return n.onUsb; });
    for (const int number : stored.provisional) {
        const auto held = result.assignments.find(number);
        // Up to here result holds only numbers copied from stored, so a number found in it is also
        // in stored and at() can't throw.
        if (held == result.assignments.end() || held->second != stored.assignments.at(number))
            continue;
        if (!adapterArrived) {
            result.provisional.insert(number);
            continue;
        }
        // Numbered again below, behind the adapter.
        const QString node =
            held->second.startsWith(QLatin1String("tty:")) ? held->second.mid(4) : held->second;
        // The identity must be copied into the list before the erase, which invalidates held.
        newcomers.append({held->second, node, false});
        result.assignments.erase(held);
    }
    // The board is always on USB: it must get COM1 even where the machine
    // has an on-board port that was there first.
    std::stable_sort(newcomers.begin(), newcomers.end(), [](const Newcomer& a, const Newcomer& b) {
        if (a.onUsb != b.onUsb)
            return a.onUsb;
        return nodeOrder(a.node, b.node);
    });

    // Numbers held by absent devices are skipped too. Example: COM1 is provisional for
    // tty:/dev/ttyS0 and ttyUSB0 arrives. COM1 was freed above, the adapter takes it, and ttyS0
    // gets COM2, or COM3 if COM2 is reserved; its new number is provisional again.
    int candidate = firstPortNumber;
    for (const Newcomer& newcomer : newcomers) {
        while (candidate <= lastPortNumber && result.assignments.contains(candidate))
            ++candidate;
        // On-board ports sort last, so they are the first to go without a number.
        if (candidate > lastPortNumber)
            break;
        result.assignments[candidate] = newcomer.identity;
        if (!newcomer.onUsb)
            result.provisional.insert(candidate);
    }

    for (const auto& [number, identity] : result.assignments) {
        const QString& held = identity;
        const auto holder = std::find_if(present.begin(), present.end(),
                                         [&](const SerialDevice& d) { return d.identity == held; });
        if (holder != present.end()) {
            if (!holder->description.isEmpty())
                result.productNames[number] = holder->description;
            continue;
        }
        // An absent device keeps its stored name only while the same number still belongs to the
        // same identity; otherwise a number given to another device would show the former holder's
        // product.
        const auto storedHolder = stored.assignments.find(number);
        const auto storedName = stored.productNames.find(number);
        if (storedHolder != stored.assignments.end() && storedHolder->second == identity &&
            storedName != stored.productNames.end() && !storedName->second.isEmpty())
            result.productNames[number] = storedName->second;
    }
    return result;
}

PortAssignments assignPortNumbers(const QList<SerialDevice>& present, const PortAssignments& stored)
{
    // With no provisional numbers passed in, an arriving adapter can't displace an on-board port.
    return numberPorts(present, PortNumbers{stored, {}, {}}).assignments;
}

PortAssignments assignmentsFromEntries(const std::map<QString, QString>& entries)
{
    PortAssignments byNumber;
    for (const auto& [name, identity] : entries) {
        const auto number = portNumberFromName(name);
        // Names differing only in case meet on one number: "COM3" sorts before "com3", so the
        // latter's identity overwrites the former's.
        if (number && !identity.trimmed().isEmpty())
            byNumber[*number] = identity.trimmed();
    }
    // Lowest number first, so a duplicated identity stays where it was first put.
    PortAssignments result;
    std::set<QString> seen;
    for (const auto& [number, identity] : byNumber)
        if (seen.insert(identity).second)
            result[number] = identity;
    return result;
}

std::map<QString, QString> entriesFromAssignments(const PortAssignments& assignments)
{
    std::map<QString, QString> entries;
    for (const auto& [number, identity] : assignments)
        entries[portEntryName(number)] = identity;
    return entries;
}

QString portEntryName(int portNumber)
{
    return QStringLiteral("COM%1").arg(portNumber);
}

std::optional<int> portNumberFromName(QStringView name)
{
    // Leading zeros don't match, so "COM03" is refused here; "COM21" matches and is refused by the
    // range check below.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("COM([1-9][0-9]?)")),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(name.toString());
    if (!match.hasMatch())
        return std::nullopt;
    const int number = match.captured(1).toInt();
    if (number < firstPortNumber || number > lastPortNumber)
        return std::nullopt;
    return number;
}

QString portEnvironmentVariable(int portNumber)
{
    return QStringLiteral("ORK7350_COM%1").arg(portNumber);
}

ResolvedPort resolvePort(int portNumber, const EnvironmentLookup& environment,
                         const PortAssignments& assignments, const QList<SerialDevice>& present)
{
    ResolvedPort resolved;
    if (environment) {
        // The override returns before the assignments are looked at, so holder stays empty even if
        // a present device has that very node.
        const QString configured = environment(portEnvironmentVariable(portNumber));
        if (!configured.isEmpty()) {
            resolved.source = ResolvedPort::Source::Environment;
            resolved.device = configured;
            return resolved;
        }
    }
    const auto assigned = assignments.find(portNumber);
    if (assigned == assignments.end())
        return resolved;
    const auto holder = std::find_if(present.begin(), present.end(), [&](const SerialDevice& d) {
        return d.identity == assigned->second;
    });
    // Source stays Nothing for a reserved number as for a free one; only reservedFor tells them
    // apart.
    if (holder == present.end()) {
        resolved.reservedFor = assigned->second;
        return resolved;
    }
    resolved.source = ResolvedPort::Source::Assigned;
    resolved.device = holder->node;
    resolved.holder = *holder;
    return resolved;
}

} // namespace ork
