/*
 * Builds the texts that say why a serial port or the USB bridge did not open, for the message box
 * and the work log. The two serial functions switch on the failure's kind and share the helpers
 * for the group and the holder. Nothing is shown or logged here; the functions only return
 * strings.
 */
#include "bench/portmessages.h"

#include "core/messages.h"

#include <QStringList>

namespace ork {

namespace {

// Debian's serial devices belong to dialout.
QString groupOrDialout(const PortOpenFailure& failure)
{
    return failure.group.isEmpty() ? QStringLiteral("dialout") : failure.group;
}

QString heldByText(const QString& device, const PortHolder& holder)
{
    if (holder.program.isEmpty())
        return messages::serialPortHeldByProcess.arg(device).arg(holder.pid);
    // Device and program are filled in one pass, so a marker such as %2 inside the device name is
    // not replaced by the program. The pid then takes the marker left over.
    return messages::serialPortHeldBy.arg(device, holder.program).arg(holder.pid);
}

QString presentDevicesText(const PortTable& table)
{
    QStringList listed;
    // Walks the assignments rather than the devices, so the list follows the table's order. A
    // number whose device is absent is skipped, and so is a device without a number. If nothing
    // matches, the result is empty, which serialPortRefusedMessage uses to choose its wording.
    for (const auto& [number, identity] : table.assignments) {
        for (const SerialDevice& device : table.present) {
            if (device.identity != identity)
                continue;
            QStringList facts{device.node};
            if (!device.description.isEmpty())
                facts << device.description;
            listed << messages::serialPortListed.arg(portEntryName(number),
                                                     facts.join(messages::detailSeparator));
        }
    }
    return listed.join(messages::listSeparator);
}

} // namespace

QString serialPortRefusedMessage(const PortOpenFailure& failure, int portNumber,
                                 const ResolvedPort& port, const PortTable& table)
{
    switch (failure.kind) {
    case PortOpenFailure::Kind::NotPermitted:
        return messages::serialPortNotPermitted.arg(failure.device, failure.reason,
                                                    groupOrDialout(failure));
    case PortOpenFailure::Kind::Busy:
        if (failure.holder)
            return messages::serialPort + QLatin1Char('\n') +
                   heldByText(failure.device, *failure.holder);
        break;
    case PortOpenFailure::Kind::NoDevice:
        if (!port.reservedFor.isEmpty()) {
            // The identity stands in when no readable name is known for the absent device.
            const QString kept =
                port.reservedForName.isEmpty() ? port.reservedFor : port.reservedForName;
            const QString present = presentDevicesText(table);
            return messages::serialPort + QLatin1Char('\n') +
                   (present.isEmpty()
                        ? messages::serialPortKeptForNoneThere.arg(portEntryName(portNumber), kept)
                        : messages::serialPortKeptFor.arg(portEntryName(portNumber), kept,
                                                          present));
        }
        break;
    case PortOpenFailure::Kind::Missing:
    case PortOpenFailure::Kind::Other:
        break;
    }
    // Reached for Missing and Other, for a busy port whose holder is unknown, and for a number
    // kept for no device. The box then stays general, and serialFrameNotSentLine gives the
    // specific cause.
    return messages::serialPort;
}

QString serialFrameNotSentLine(const PortOpenFailure& failure, int portNumber)
{
    // Stays empty if no case sets it, so a new kind needs its own case here or the log line would
    // give no reason.
    QString why;
    switch (failure.kind) {
    case PortOpenFailure::Kind::NoDevice:
        why = messages::portHasNoDevice.arg(portEntryName(portNumber));
        break;
    case PortOpenFailure::Kind::Missing:
        why = messages::portDeviceMissing.arg(failure.device);
        break;
    case PortOpenFailure::Kind::NotPermitted:
        why = messages::portNotPermitted.arg(failure.device, groupOrDialout(failure));
        break;
    case PortOpenFailure::Kind::Busy:
        why = failure.holder ? heldByText(failure.device, *failure.holder)
                             : messages::portInUse.arg(failure.device);
        break;
    case PortOpenFailure::Kind::Other:
        why = messages::portFailed.arg(failure.device, failure.reason);
        break;
    }
    return messages::serialFrameNotSent.arg(why);
}

QString usbBridgeRefusedMessage(const QString& reason, bool ruleInstalled)
{
    // The reason is applied to whichever template is chosen, so both need a place for it.
    return (ruleInstalled ? messages::usbBridgeRefusedWithRule : messages::usbBridgeRefused)
        .arg(reason);
}

QString usbBridgeRefusedLine(const QString& reason, bool ruleInstalled)
{
    return (ruleInstalled ? messages::usbBridgeRefusedWithRuleLine : messages::usbBridgeRefusedLine)
        .arg(reason);
}

} // namespace ork
