/*
 * Reads the environment afresh on each call; a variable set but empty counts as unset, so 5 gives
 * /dev/ttyS4.
 */
#include "link/portnames.h"

#include <QtGlobal>

namespace ork {

QString serialDeviceForPort(int portNumber)
{
    const QByteArray variable = "ORK7350_COM" + QByteArray::number(portNumber);
    const QString configured = qEnvironmentVariable(variable.constData());
    if (!configured.isEmpty())
        return configured;
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
}

} // namespace ork
