#include "files/checkedsettings.h"

#include "files/safefile.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

namespace ork {

namespace {

// A rewrite takes milliseconds; longer means another program is stuck
// holding it (a dead one's lock is taken over at once).
constexpr int lockWaitMs = 5000;

} // namespace

QString benchSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/ork7350/ork7350-bench.ini");
}

SettingsRead readSettings(const QString& path)
{
    FileRead file = readWholeFile(path, FileOwner::User, settingsSizeLimit);
    SettingsRead settings;
    settings.missing = file.missing;
    settings.problem = std::move(file.problem);
    if (file.bytes)
        settings.text = IniText(*file.bytes);
    return settings;
}

std::optional<QString> updateSettings(const QString& path,
                                      const std::function<void(IniText&)>& edit)
{
    // A first look without the lock: a file left alone is told as what it is
    // (not as a lock that can't be made beside it), and with no file and
    // nothing to write, no folder and no lock file are made.
    const SettingsRead look = readSettings(path);
    if (!look.text && !look.missing)
        return look.problem;
    if (look.missing) {
        IniText nothing;
        edit(nothing);
        if (nothing.bytes().isEmpty())
            return std::nullopt;
    }
    if (!QDir().mkpath(QFileInfo(path).path()))
        return QStringLiteral("can't be written: its folder can't be made");
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(lockWaitMs)) {
        return lock.error() == QLockFile::LockFailedError
                   ? QStringLiteral("is held by another program (%1.lock)").arg(path)
                   : QStringLiteral("can't be locked (%1.lock can't be made)").arg(path);
    }
    // Read again under the lock: what another program wrote meanwhile stays.
    const SettingsRead before = readSettings(path);
    if (!before.text && !before.missing)
        return before.problem;
    IniText text = before.text.value_or(IniText());
    const QByteArray old = text.bytes();
    edit(text);
    const QByteArray changed = text.bytes();
    if (changed == old)
        return std::nullopt;
    return replaceFile(path, changed, FileOwner::User);
}

} // namespace ork
