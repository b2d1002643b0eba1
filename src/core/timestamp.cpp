#include "core/timestamp.h"

#include <ctime>

namespace ork {

namespace {

qint64 bootTimeMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

QString timeStamp(const QDateTime& at)
{
    return at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

qint64 millisecondsSinceRunStart()
{
    static const qint64 start = bootTimeMs();
    return bootTimeMs() - start;
}

LineTime LineTime::now()
{
    // The run's clock first: a line's offset is never before the one before it.
    const qint64 sinceStart = millisecondsSinceRunStart();
    return {QDateTime::currentDateTime(), sinceStart};
}

QString lineStamp(const LineTime& at)
{
    return QStringLiteral("%1 +%2.%3s")
        .arg(timeStamp(at.wall))
        .arg(at.sinceRunStartMs / 1000)
        .arg(at.sinceRunStartMs % 1000, 3, 10, QLatin1Char('0'));
}

} // namespace ork
