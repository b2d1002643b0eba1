#pragma once

#include <QDateTime>
#include <QString>

namespace ork {

// Local time to the millisecond with its offset from UTC
// ("2026-12-31T11:24:17.661+01:00"), so stamps from several machines compare.
QString timeStamp(const QDateTime& at);

// Stamps come many to a minute, and Qt's formatting costs more than the rest
// of a line: one minute's stamp is kept, and a stamp of the same minute is
// that text with its seconds written in.
class MinuteStamp {
public:
    // The minute that `milliseconds` (since any start) falls in.
    static qint64 minuteOf(qint64 milliseconds);
    // Appends the kept stamp when it is of `minute` at `offset`, with
    // `millisecondsIntoMinute` as its seconds; false when none is kept for it.
    bool appendKept(QString& line, qint64 minute, int offset, int millisecondsIntoMinute) const;
    // Keeps `stamp` for `minute` at `offset` where it has the plain shape
    // "YYYY-MM-DDTHH:MM:SS.mmm…"; otherwise keeps none.
    void keep(qint64 minute, int offset, const QString& stamp);

private:
    qint64 minute_ = 0;
    int offset_ = 0;
    QString stamp_; // empty while none is kept
};

// Milliseconds since the program's first call, on a clock that never steps
// back and goes on while the machine sleeps (CLOCK_BOOTTIME).
qint64 millisecondsSinceRunStart();

// When a work log line came: the wall clock, for people, and the time since
// the run began, which keeps the lines' order when the wall clock is set back.
struct LineTime {
    QDateTime wall;
    qint64 sinceRunStartMs = 0;

    static LineTime now();
};

// "2026-12-31T11:24:17.661+01:00 +3.005s": the wall clock and the run's own.
QString lineStamp(const LineTime& at);

} // namespace ork
