#include "link/portnumbering.h"

#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace ork {

namespace {

// "ttyUSB2" before "ttyUSB10".
bool nodeOrder(const QString& a, const QString& b)
{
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
    const QString which =
        facts.serialNumber.isEmpty() ? QLatin1Char('@') + facts.portPath : facts.serialNumber;
    return QStringLiteral("usb:%1:%2:%3:%4")
        .arg(facts.vendorId.toLower(), facts.productId.toLower(), which, facts.interfaceNumber);
}

QString onBoardSerialIdentity(const QString& node)
{
    return QStringLiteral("tty:") + node;
}

PortAssignments assignPortNumbers(const QList<SerialDevice>& present, const PortAssignments& stored)
{
    PortAssignments result;
    std::set<QString> known;
    for (const auto& [number, identity] : stored) {
        if (number < firstPortNumber || number > lastPortNumber || identity.isEmpty() ||
            known.contains(identity))
            continue;
        result[number] = identity;
        known.insert(identity);
    }

    QList<SerialDevice> newcomers;
    for (const SerialDevice& device : present) {
        if (device.identity.isEmpty() || known.contains(device.identity))
            continue;
        known.insert(device.identity);
        newcomers.append(device);
    }
    // The board is always on USB: on a first start it must get COM1 even
    // where the machine has an on-board port.
    std::stable_sort(newcomers.begin(), newcomers.end(),
                     [](const SerialDevice& a, const SerialDevice& b) {
                         if (a.onUsb != b.onUsb)
                             return a.onUsb;
                         return nodeOrder(a.node, b.node);
                     });

    int candidate = firstPortNumber;
    for (const SerialDevice& device : newcomers) {
        while (candidate <= lastPortNumber && result.contains(candidate))
            ++candidate;
        if (candidate > lastPortNumber)
            break;
        result[candidate] = device.identity;
    }
    return result;
}

PortAssignments assignmentsFromEntries(const std::map<QString, QString>& entries)
{
    PortAssignments byNumber;
    for (const auto& [name, identity] : entries) {
        const auto number = portNumberFromName(name);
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
