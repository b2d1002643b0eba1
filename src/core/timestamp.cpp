#include "core/timestamp.h"

#include <ctime>
#include <optional>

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
    if (!at.isValid())
        return at.toString(Qt::ISODateWithMs);
    // The wall clock from the date and time, the offset from that and the
    // moment: one conversion of local time instead of two.
    const qint64 utc = at.toMSecsSinceEpoch();
    const qint64 local = (at.date().toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * 86400000 +
                         at.time().msecsSinceStartOfDay();
    const int offset = int((local - utc) / 1000);
    const qint64 minute = (local >= 0 ? local : local - 59999) / 60000;
    // Lines come many to a minute, and Qt's formatting costs more than the
    // rest of a line: the minute's stamp is kept and its seconds rewritten.
    struct Minute {
        qint64 number;
        int offset;
        QString stamp;
    };
    thread_local std::optional<Minute> last;
    if (last && last->number == minute && last->offset == offset) {
        int rest = int(local - minute * 60000); // "SS.mmm" in milliseconds
        QString stamp = last->stamp;
        QChar* digits = stamp.data();
        for (const int place : {22, 21, 20, 18, 17}) {
            digits[place] = QChar(u'0' + rest % 10);
            rest /= 10;
        }
        return stamp;
    }
    QString stamp = at.toOffsetFromUtc(offset).toString(Qt::ISODateWithMs);
    // Only the plain shape "YYYY-MM-DDTHH:MM:SS.mmm…" is rewritten in place.
    if (stamp.size() >= 23 && stamp[4] == u'-' && stamp[16] == u':' && stamp[19] == u'.')
        last = Minute{minute, offset, stamp};
    else
        last.reset();
    return stamp;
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
