#include "ctl/portlisting.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ork::ctl {

namespace {

struct PortLine {
    QString com; // "COM3", or "-" for a device without a number
    QString device;
    QString description;
    QString identity;
    bool present = true;
    QString source; // "environment", "numbering", "absent", "unnumbered"
};

QString describe(const SerialDevice& device)
{
    QStringList parts;
    if (!device.description.isEmpty())
        parts << device.description;
    if (!device.manufacturer.isEmpty() && !device.description.contains(device.manufacturer))
        parts << device.manufacturer;
    return parts.join(u", ");
}

QList<PortLine> portLines(const PortTable& table)
{
    QList<PortLine> lines;
    QStringList numbered;
    for (int number = firstPortNumber; number <= lastPortNumber; ++number) {
        const ResolvedPort resolved = resolveSystemPort(number, table);
        PortLine line;
        line.com = portEntryName(number);
        switch (resolved.source) {
        case ResolvedPort::Source::Environment:
            line.device = resolved.device;
            line.description = QStringLiteral("set by $%1").arg(portEnvironmentVariable(number));
            line.source = QStringLiteral("environment");
            break;
        case ResolvedPort::Source::Assigned:
            line.device = resolved.device;
            line.description = describe(*resolved.holder);
            line.identity = resolved.holder->identity;
            line.source = QStringLiteral("numbering");
            break;
        case ResolvedPort::Source::Nothing:
            if (resolved.reservedFor.isEmpty())
                continue;
            line.present = false;
            line.identity = resolved.reservedFor;
            line.description = QStringLiteral("kept for %1, not plugged in").arg(line.identity);
            line.source = QStringLiteral("absent");
            break;
        }
        lines << line;
    }
    for (const auto& [number, identity] : table.assignments)
        numbered << identity;
    for (const SerialDevice& device : table.present) {
        if (numbered.contains(device.identity))
            continue;
        // All twenty numbers are taken: the window can't offer this one.
        lines << PortLine{QStringLiteral("-"), device.node, describe(device),
                          device.identity,     true,        QStringLiteral("unnumbered")};
    }
    return lines;
}

} // namespace

QString portsListing(const PortTable& table, const OutputFormat& format)
{
    const QList<PortLine> lines = portLines(table);
    QString text;
    if (format.isJson()) {
        for (const PortLine& line : lines) {
            const QJsonObject object{
                {QStringLiteral("event"), QStringLiteral("port")},
                {QStringLiteral("com"),
                 line.com == QLatin1String("-") ? QJsonValue(QJsonValue::Null) : line.com},
                {QStringLiteral("device"),
                 line.device.isEmpty() ? QJsonValue(QJsonValue::Null) : line.device},
                {QStringLiteral("description"), line.description},
                {QStringLiteral("identity"), line.identity},
                {QStringLiteral("present"), line.present},
                {QStringLiteral("source"), line.source}};
            text += QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) +
                    QLatin1Char('\n');
        }
        return text;
    }
    if (lines.isEmpty())
        return QStringLiteral("no serial device, and no COM number kept\n");
    qsizetype width = 1;
    for (const PortLine& line : lines)
        width = std::max(width, line.device.size());
    for (const PortLine& line : lines)
        text += QStringLiteral("%1  %2  %3\n")
                    .arg(line.com, -5)
                    .arg(line.device.isEmpty() ? QStringLiteral("-") : line.device, -int(width))
                    .arg(line.description);
    return text;
}

} // namespace ork::ctl
