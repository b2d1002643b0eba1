#include "core/worklogsettings.h"

#include "files/checkedsettings.h"

namespace ork {

namespace {

const QByteArray group = "worklog";
const QByteArray showTimesKey = "showTimes";
const QByteArray recordKey = "recordToFile";
const QByteArray announceKey = "announce";

std::optional<bool> readSwitch(const IniText& settings, const QByteArray& key)
{
    const QString text = settings.value(group, key).value_or(QString()).trimmed().toLower();
    if (text == u"true")
        return true;
    if (text == u"false")
        return false;
    return std::nullopt;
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
    return {readSwitch(*settings.text, showTimesKey).value_or(defaults.showTimes),
            readSwitch(*settings.text, recordKey).value_or(defaults.recordToFile),
            readSwitch(*settings.text, announceKey)};
}

bool WorkLogSettings::save(const WorkLogSwitches& switches) const
{
    const auto text = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    // Only the bench's keys change; the rest of [worklog] and the file stay.
    // 朗读工作记录 is kept only once the operator has chosen it.
    return !updateSettings(fileName_, [&](IniText& settings) {
        if (readSwitch(settings, showTimesKey) != switches.showTimes)
            settings.setValue(group, showTimesKey, text(switches.showTimes));
        if (readSwitch(settings, recordKey) != switches.recordToFile)
            settings.setValue(group, recordKey, text(switches.recordToFile));
        if (!switches.announce)
            settings.removeValue(group, announceKey);
        else if (readSwitch(settings, announceKey) != switches.announce)
            settings.setValue(group, announceKey, text(*switches.announce));
    });
}

} // namespace ork
