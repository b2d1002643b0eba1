/*
 * Builds the time stamps of work log lines from the wall clock and a clock that counts from the
 * start of the run. timeStamp() first tries to reuse the last stamp through MinuteStamp and
 * formats anew only when the minute or offset differs, while lineStamp() joins both clocks in one
 * text.
 */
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

qint64 MinuteStamp::minuteOf(qint64 milliseconds)
{
    // Rounds down for negative values too: -1 gives -60000 / 60000 = -1, where plain division
    // would give 0.
    return (milliseconds >= 0 ? milliseconds : milliseconds - 59999) / 60000;
}

bool MinuteStamp::appendKept(QString& line, qint64 minute, int offset,
                             int millisecondsIntoMinute) const
{
    if (stamp_.isEmpty() || minute != minute_ || offset != offset_)
        return false;
    const qsizetype start = line.size();
    line += stamp_;
    int rest = millisecondsIntoMinute; // "SS.mmm"
    QChar* digits = line.data() + start;
    // Filled from the right, skipping the point at 19: 17661 puts 1, 6, 6 at 22 to 20 and 7, 1 at
    // 18 and 17, making "17.661".
    for (const int place : {22, 21, 20, 18, 17}) {
        digits[place] = QChar(u'0' + rest % 10);
        rest /= 10;
    }
    return true;
}

void MinuteStamp::keep(qint64 minute, int offset, const QString& stamp)
{
    minute_ = minute;
    offset_ = offset;
    // appendKept() overwrites fixed places, so a stamp with its separators elsewhere must not be
    // kept.
    const bool plain =
        stamp.size() >= 23 && stamp[4] == u'-' && stamp[16] == u':' && stamp[19] == u'.';
    stamp_ = plain ? stamp : QString();
}

QString timeStamp(const QDateTime& at)
{
    if (!at.isValid())
        return at.toString(Qt::ISODateWithMs);
    // The wall clock from the date and time, the offset from that and the
    // moment: one conversion of local time instead of two.
    const qint64 utc = at.toMSecsSinceEpoch();
    const qint64 local = (at.date().toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * 86400000 +
                         at.time().msecsSinceStartOfDay();
    // In seconds, 3600 for +01:00. It is part of the match because a local minute can recur with
    // another offset when summer time ends.
    const int offset = int((local - utc) / 1000);
    const qint64 minute = MinuteStamp::minuteOf(local);
    // One per thread, so no lock is needed.
    thread_local MinuteStamp last;
    QString stamp;
    if (last.appendKept(stamp, minute, offset, int(local - minute * 60000)))
        return stamp;
    stamp = at.toOffsetFromUtc(offset).toString(Qt::ISODateWithMs);
    last.keep(minute, offset, stamp);
    return stamp;
}

qint64 millisecondsSinceRunStart()
{
    // Set by whichever call comes first, so that call measures from itself.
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
