#pragma once

#include "files/checkedfile.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace ork {

// No hand-kept settings file comes near this; a bigger one is taken as damaged.
inline constexpr qint64 settingsSizeLimit = 1 << 20;

// QSettings opens its file by name (a FIFO there hangs it) and saves by
// replacing it (a link there is lost), so it works on a private copy of the
// bytes a CheckedFile read; only the CheckedFile touches the user's file.
class SettingsCopy {
public:
    explicit SettingsCopy(const QByteArray& contents);
    // The copy's path, for a QSettings in IniFormat.
    QString path() const;
    QByteArray contents() const;

private:
    QTemporaryDir folder_;
};

// The INI file's bytes, or nothing when the open file is not to be used or is
// too big to be a settings file.
std::optional<QByteArray> readSettingsBytes(const CheckedFile& file);

} // namespace ork
