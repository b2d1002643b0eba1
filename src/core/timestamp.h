#pragma once

#include <QDateTime>
#include <QString>

namespace ork {

// Local time to the millisecond with its offset from UTC
// ("2026-12-31T11:24:17.661+01:00"), so stamps from several machines compare.
QString timeStamp(const QDateTime& at);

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
