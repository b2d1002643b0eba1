#include "bench/core/worklogsettings.h"

#include "files/checkedsettings.h"

namespace ork {

namespace {

const QByteArray group = "worklog";
const QByteArray showTimesKey = "showTimes";
const QByteArray recordKey = "recordToFile";

bool readSwitch(const IniText& settings, const QByteArray& key, bool fallback)
{
    const QString text = settings.value(group, key).value_or(QString()).trimmed().toLower();
    if (text == u"true")
        return true;
    if (text == u"false")
        return false;
    return fallback;
}

} // namespace

WorkLogSettings::WorkLogSettings() : fileName_(benchSettingsFile()) {}

WorkLogSettings::WorkLogSettings(QString fileName) : fileName_(std::move(fileName)) {}

WorkLogSwitches WorkLogSettings::load() const
{
    const WorkLogSwitches defaults;
    // Only the user's own regular file is read; anything else keeps the defaults.
    const SettingsRead settings = readSettings(fileName_);
    if (!settings.text)
        return defaults;
    return {readSwitch(*settings.text, showTimesKey, defaults.showTimes),
            readSwitch(*settings.text, recordKey, defaults.recordToFile)};
}

bool WorkLogSettings::save(const WorkLogSwitches& switches) const
{
    const auto text = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    // Only the two keys change; the rest of [worklog] and the file stay.
    return !updateSettings(fileName_, [&](IniText& settings) {
        if (readSwitch(settings, showTimesKey, !switches.showTimes) != switches.showTimes)
            settings.setValue(group, showTimesKey, text(switches.showTimes));
        if (readSwitch(settings, recordKey, !switches.recordToFile) != switches.recordToFile)
            settings.setValue(group, recordKey, text(switches.recordToFile));
    });
}

} // namespace ork
