/*
 * Loads and saves the work log's three switches in an INI file. Loading checks and reads the
 * file's bytes first, then lets QSettings parse a copy of them; saving goes through
 * rewriteSettings. A missing or unreadable value never stops a load.
 */
#include "bench/core/worklogsettings.h"

#include "files/checkedfile.h"
#include "files/checkedsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace ork {

namespace {

const QString showTimesKey = QStringLiteral("worklog/showTimes");
const QString recordKey = QStringLiteral("worklog/recordToFile");
const QString announceKey = QStringLiteral("worklog/announce");

// Only "true" and "false" count, in either case and with spaces around them; a missing key or
// other text gives nothing, so the caller can choose the default.
std::optional<bool> readSwitch(const QSettings& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    const QString text = value.toString().trimmed().toLower();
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
    const auto bytes = readSettingsBytes(CheckedFile::openForReading(fileName_, FileOwner::User));
    if (!bytes)
        return defaults;
    // Declared before the QSettings that reads from its path, so it is destroyed after it.
    const SettingsCopy copy(*bytes);
    const QSettings settings(copy.path(), QSettings::IniFormat);
    // The announce switch gets no default: "not chosen yet" stays distinct from false.
    return {readSwitch(settings, showTimesKey).value_or(defaults.showTimes),
            readSwitch(settings, recordKey).value_or(defaults.recordToFile),
            readSwitch(settings, announceKey)};
}

bool WorkLogSettings::save(const WorkLogSwitches& switches) const
{
    QDir().mkpath(QFileInfo(fileName_).path());
    return rewriteSettings(CheckedFile::openForWriting(fileName_, FileOwner::User),
                           [&](QSettings& settings) {
                               settings.setValue(showTimesKey, switches.showTimes);
                               settings.setValue(recordKey, switches.recordToFile);
                               // Removing the key, rather than writing false, lets the next load
                               // find it unset again.
                               if (switches.announce)
                                   settings.setValue(announceKey, *switches.announce);
                               else
                                   settings.remove(announceKey);
                           });
}

} // namespace ork
