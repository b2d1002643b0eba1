#include "bench/core/worklogsettings.h"

#include <QSettings>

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

WorkLogSettings::WorkLogSettings()
    : fileName_(QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("ork7350"),
                          QStringLiteral("ork7350-bench"))
                    .fileName())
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
