/*
 * Words the tooltip of a port number by how it was resolved: an environment variable sets the
 * device, one was assigned, or there is nothing.
 */
#include "bench/porttooltip.h"

#include <QStringList>

namespace ork {

QString portToolTip(int portNumber, const ResolvedPort& port)
{
    switch (port.source) {
    case ResolvedPort::Source::Environment:
        return QStringLiteral("%1（由环境变量%2指定）")
            .arg(port.device, portEnvironmentVariable(portNumber));
    case ResolvedPort::Source::Assigned: {
        QStringList parts{port.device};
        if (port.holder && !port.holder->description.isEmpty())
            parts << port.holder->description;
        if (port.holder && !port.holder->manufacturer.isEmpty())
            parts << port.holder->manufacturer;
        return parts.join(QStringLiteral(" — "));
    }
    case ResolvedPort::Source::Nothing:
        break;
    }
    // Without a device, a reserved number says what it is kept for: reservedForName if that is
    // set, otherwise reservedFor itself.
    if (!port.reservedFor.isEmpty())
        return QStringLiteral("%1：设备未连接（此编号留给 %2）")
            .arg(portEntryName(portNumber),
                 port.reservedForName.isEmpty() ? port.reservedFor : port.reservedForName);
    return QStringLiteral("%1：没有串口设备").arg(portEntryName(portNumber));
}

} // namespace ork
