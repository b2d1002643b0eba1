#pragma once

#include "files/initext.h"

#include <QString>

#include <functional>
#include <optional>

namespace ork {

// The bench's settings file, $XDG_CONFIG_HOME/ork7350/ork7350-bench.ini,
// found anew at each call (QStandardPaths, not a QSettings: that reads the
// file by name at once and rewrites all of it).
QString benchSettingsFile();

// No hand-kept settings file comes near this; a bigger one is left alone.
inline constexpr qint64 settingsSizeLimit = 1 << 20;

// The settings file for a look, or why it is left alone.
struct SettingsRead {
    // What it holds; nothing when it is missing or left alone.
    std::optional<IniText> text;
    bool missing = false;
    // Why it is left alone, as words that follow its name ("is over 1 MiB").
    QString problem;
};
// Only the user's own regular file, of at most settingsSizeLimit bytes.
SettingsRead readSettings(const QString& path);

// One change of the settings file. Made while holding its lock (a QLockFile,
// `path` + ".lock"), so programs on one HOME take turns and each changes what
// the others wrote: the file is read afresh, `edit` changes its text (empty
// for a file not there yet, whose folder is then made) and the file is
// replaced atomically (replaceFile()) when the text changed. Only the lines
// `edit` sets change. `edit` may run more than once (a look before the lock):
// what it keeps besides the text is what its last run left. Nothing when done; otherwise why the
// file was left as it is, as words that follow its name.
std::optional<QString> updateSettings(const QString& path,
                                      const std::function<void(IniText&)>& edit);

} // namespace ork
