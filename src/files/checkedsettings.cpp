#include "files/checkedsettings.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace ork {

QString benchSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/ork7350/ork7350-bench.ini");
}

SettingsCopy::SettingsCopy(const QByteArray& contents)
{
    QFile copy(path());
    if (copy.open(QIODevice::WriteOnly))
        copy.write(contents);
}

QString SettingsCopy::path() const
{
    return folder_.filePath(QStringLiteral("settings.ini"));
}

QByteArray SettingsCopy::contents() const
{
    QFile copy(path());
    return copy.open(QIODevice::ReadOnly) ? copy.readAll() : QByteArray();
}

std::optional<QByteArray> readSettingsBytes(const CheckedFile& file)
{
    if (!file.isOpen())
        return std::nullopt;
    auto bytes = file.read(settingsSizeLimit + 1);
    if (!bytes || bytes->size() > settingsSizeLimit)
        return std::nullopt;
    return bytes;
}

bool rewriteSettings(const CheckedFile& file, const std::function<void(QSettings&)>& change)
{
    if (!file.isOpen())
        return false;
    std::optional<QByteArray> bytes = readSettingsBytes(file);
    if (bytes &&
        QSettings(SettingsCopy(*bytes).path(), QSettings::IniFormat).status() != QSettings::NoError)
        bytes.reset();
    const SettingsCopy copy(bytes.value_or(QByteArray()));
    {
        QSettings settings(copy.path(), QSettings::IniFormat);
        change(settings);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return false;
    }
    return file.replaceContents(copy.contents());
}

} // namespace ork
