#pragma once

#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

// CPU time this process has used so far, user and system.
inline double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// What an idle bench may burn of one core, at most. A storm of events (port
// errors, notifications) keeps a whole core busy; on a loaded 2-core machine,
// or under the sanitizers, an idle bench's leftover work can take a third.
inline constexpr double idleCpuShareBound = 0.6;

// The share of one core the process burns while its event loop runs for
// `milliseconds`. A plain event loop, as the window idles: QTest::qWait naps
// 10 ms between its passes and would hide what timers cost.
inline double idleCpuShare(int milliseconds)
{
    const double before = processCpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    return (processCpuSeconds() - before) / (milliseconds / 1000.0);
}
