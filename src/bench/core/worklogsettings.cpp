#include "bench/core/worklogsettings.h"

#include <QSettings>
#include <QStandardPaths>

namespace ork {

namespace {

const QString showTimesKey = QStringLiteral("worklog/showTimes");
const QString recordKey = QStringLiteral("worklog/recordToFile");

bool readSwitch(const QSettings& settings, const QString& key, bool fallback)
{
    const QVariant value = settings.value(key);
    const QString text = value.toString().trimmed().toLower();
    if (text == u"true")
        return true;
    if (text == u"false")
        return false;
    return fallback;
}

} // namespace

// The path is found at each start: QSettings fixes its user folder once per
// process.
WorkLogSettings::WorkLogSettings()
    : fileName_(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                QStringLiteral("/ork7350/ork7350-bench.ini"))
{
}

WorkLogSettings::WorkLogSettings(QString fileName) : fileName_(std::move(fileName)) {}

WorkLogSwitches WorkLogSettings::load() const
{
    const QSettings settings(fileName_, QSettings::IniFormat);
    const WorkLogSwitches defaults;
    return {readSwitch(settings, showTimesKey, defaults.showTimes),
            readSwitch(settings, recordKey, defaults.recordToFile)};
}

bool WorkLogSettings::save(const WorkLogSwitches& switches) const
{
    QSettings settings(fileName_, QSettings::IniFormat);
    if (settings.status() == QSettings::FormatError)
        settings.clear();
    settings.setValue(showTimesKey, switches.showTimes);
    settings.setValue(recordKey, switches.recordToFile);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace ork
