/*
 * Resolves each COM number in the allowed range against a port table and lays the result out as
 * aligned text or as JSON lines. The rows are gathered first, in number order and then the present
 * devices without a number, and on-board ports that lack a description get one from sysfs on the
 * way. Formatting comes last and works from the finished rows alone, so both forms show the same
 * ports. A missing sysfs entry costs a row its detail, not its place in the list.
 */
#include "ctl/portlisting.h"

#include "core/timestamp.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace ork::ctl {

namespace {

// One row before formatting. Empty strings carry meaning: device stays empty for an absent port,
// which JSON shows as null and text as "-", and identity stays empty for a port set by the
// environment.
struct PortLine {
    QString com; // "COM3", or "-" for a device without a number
    QString device;
    QString description;
    QString identity;
    bool present = true;
    QString source; // "environment", "numbering", "absent", "unnumbered"
};

// Reads at most 256 bytes of an attribute and drops the newline at its end. A file that can't be
// opened gives an empty string, which toInt in the caller then reports as not a number.
QString sysfsLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(256)).trimmed();
}

// What sysfs says of an on-board port: its UART (the kernel's type number,
// 0 when no UART answered at its address) and the kernel driver that serves
// it ("serial8250", or "serial" for a port the firmware lists).
QString onBoardDescription(const QString& sysfsRoot, const QString& node)
{
    const QString tty = sysfsRoot + QStringLiteral("/class/tty/") + QFileInfo(node).fileName();
    if (!QFileInfo::exists(tty))
        return {};
    // Indexed by the type number, so the order must stay: 4 gives "16550A". The null at 0 is never
    // read, since only types from 1 to 13 are looked up; higher ones get plain "on-board UART".
    static const char* const uartTypes[] = {nullptr,  "8250",  "16450",   "16550", "16550A",
                                            "Cirrus", "16650", "16650V2", "16750", "Startech",
                                            "16C950", "16654", "16850",   "RSA"};
    // Needed because toInt gives 0 on failure too: only a 0 that was really read may be reported
    // as no UART.
    bool known = false;
    const int type = sysfsLine(tty + QStringLiteral("/type")).toInt(&known);
    QString text = !known ? QStringLiteral("on-board serial port")
                   : type > 0 && type < int(std::size(uartTypes))
                       ? QStringLiteral("on-board UART %1").arg(QLatin1String(uartTypes[type]))
                   : type == 0 ? QStringLiteral("on-board serial port, no UART found there")
                               : QStringLiteral("on-board UART");
    // The serial core's own "port" and "ctrl" devices stand between the tty
    // and the device its driver serves.
    QDir device(QFileInfo(tty + QStringLiteral("/device")).canonicalFilePath());
    // Tries the device and up to three of its parents, and the nearest driver link outside
    // serial-base wins. A link ending in "drivers/serial8250" adds ", kernel driver serial8250".
    for (int level = 0; level < 4 && !device.path().isEmpty(); ++level) {
        const QString driver = QFileInfo(device.filePath(QStringLiteral("driver"))).symLinkTarget();
        if (!driver.isEmpty() && !driver.contains(QLatin1String("/serial-base/"))) {
            text += QStringLiteral(", kernel driver %1").arg(QFileInfo(driver).fileName());
            break;
        }
        if (!device.cdUp())
            break;
    }
    return text;
}

QString describe(const SerialDevice& device, const QString& sysfsRoot)
{
    QStringList parts;
    if (!device.description.isEmpty())
        parts << device.description;
    else if (!device.onUsb)
        parts << onBoardDescription(sysfsRoot, device.node);
    // A maker already named in the description isn't repeated: "ABC" is left out beside "ABC
    // Serial".
    if (!device.manufacturer.isEmpty() && !device.description.contains(device.manufacturer))
        parts << device.manufacturer;
    return parts.join(u", ");
}

QList<PortLine> portLines(const PortTable& table, const QString& sysfsRoot)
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
        // An Assigned result must come with a holder, as both the description and the identity are
        // read through it.
        case ResolvedPort::Source::Assigned:
            line.device = resolved.device;
            line.description = describe(*resolved.holder, sysfsRoot);
            line.identity = resolved.holder->identity;
            line.source = QStringLiteral("numbering");
            break;
        case ResolvedPort::Source::Nothing:
            // A number that is neither in use nor kept gets no row: this continue goes on with the
            // for loop, past the append below the switch.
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
    // Identities, not device nodes, decide who has a number, so a device found under another node
    // still counts as numbered.
    for (const auto& [number, identity] : table.assignments)
        numbered << identity;
    for (const SerialDevice& device : table.present) {
        if (numbered.contains(device.identity))
            continue;
        // All twenty numbers are taken: the window can't offer this one.
        lines << PortLine{QStringLiteral("-"), device.node, describe(device, sysfsRoot),
                          device.identity,     true,        QStringLiteral("unnumbered")};
    }
    return lines;
}

} // namespace

QString portsListing(const PortTable& table, const OutputFormat& format, const QString& sysfsRoot)
{
    const QList<PortLine> lines = portLines(table, sysfsRoot);
    QString text;
    // With no rows the JSON form is an empty string, while the text form says so in a sentence.
    if (format.isJson()) {
        for (const PortLine& line : lines) {
            const QJsonObject object{
                {QStringLiteral("event"), QStringLiteral("port")},
                {QStringLiteral("time"), timeStamp(QDateTime::currentDateTime())},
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
    // Starts at 1 so that the "-" of an absent device fits even when no row has a device.
    qsizetype width = 1;
    for (const PortLine& line : lines)
        width = std::max(width, line.device.size());
    // Negative field widths pad on the right. With "/dev/ttyS0" and "/dev/ttyUSB0" the width is
    // 12, so the shorter one gets two more spaces and the descriptions line up.
    for (const PortLine& line : lines)
        text += QStringLiteral("%1  %2  %3\n")
                    .arg(line.com, -5)
                    .arg(line.device.isEmpty() ? QStringLiteral("-") : line.device, -int(width))
                    .arg(line.description);
    return text;
}

} // namespace ork::ctl
