/*
 * Fixes the time's UTC offset first, since Qt omits it for local times.
 */
#include "bench/core/timestamp.h"

namespace ork {

QString timeStamp(const QDateTime& at)
{
    return at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

} // namespace ork
