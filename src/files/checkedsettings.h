#pragma once

#include "files/checkedfile.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>

class QSettings;

namespace ork {

// The bench's settings file, $XDG_CONFIG_HOME/ork7350/ork7350-bench.ini, found
// without making a QSettings (that reads the file by name at once) and anew at
// each call (QSettings fixes its user folder once per process).
QString benchSettingsFile();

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

// Rewrites a file opened for writing: `change` edits a QSettings over a copy
// of what the file holds (its other groups kept; nothing of a damaged file),
// and the file then holds the result. False when it could not be written.
bool rewriteSettings(const CheckedFile& file, const std::function<void(QSettings&)>& change);

} // namespace ork
