#include "bench/core/worklogsettings.h"

#include "files/checkedfile.h"
#include "files/checkedsettings.h"

#include <QDir>
#include <QFileInfo>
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
    const WorkLogSwitches defaults;
    // Only the user's own regular file is read; anything else keeps the defaults.
    const auto bytes = readSettingsBytes(CheckedFile::openForReading(fileName_, FileOwner::User));
    if (!bytes)
        return defaults;
    const SettingsCopy copy(*bytes);
    const QSettings settings(copy.path(), QSettings::IniFormat);
    return {readSwitch(settings, showTimesKey, defaults.showTimes),
            readSwitch(settings, recordKey, defaults.recordToFile)};
}

bool WorkLogSettings::save(const WorkLogSwitches& switches) const
{
    QDir().mkpath(QFileInfo(fileName_).path());
    const CheckedFile file = CheckedFile::openForWriting(fileName_, FileOwner::User);
    if (!file.isOpen())
        return false;
    // The file's other groups are kept; a damaged file is written afresh.
    std::optional<QByteArray> bytes = readSettingsBytes(file);
    if (bytes &&
        QSettings(SettingsCopy(*bytes).path(), QSettings::IniFormat).status() != QSettings::NoError)
        bytes.reset();
    const SettingsCopy copy(bytes.value_or(QByteArray()));
    {
        QSettings settings(copy.path(), QSettings::IniFormat);
        settings.setValue(showTimesKey, switches.showTimes);
        settings.setValue(recordKey, switches.recordToFile);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return false;
    }
    return file.replaceContents(copy.contents());
}

} // namespace ork
