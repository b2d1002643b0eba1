#pragma once

#include <QTest>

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

// The share of one core the process burns while its event loop runs for `milliseconds`.
inline double idleCpuShare(int milliseconds)
{
    const double before = processCpuSeconds();
    QTest::qWait(milliseconds);
    return (processCpuSeconds() - before) / (milliseconds / 1000.0);
}
