#include "files/checkedsettings.h"

#include <QFile>

namespace ork {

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

} // namespace ork
