#pragma once

#include <QDateTime>
#include <QString>

namespace ork {

// Local time to the millisecond with its offset from UTC
// ("2026-12-31T11:24:17.661+01:00"), so stamps from several machines compare.
QString timeStamp(const QDateTime& at);

} // namespace ork
