#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// A second user on this machine, acting through setpriv(1): what it makes is
// really its own. Only root can switch users; without root there is none.
namespace ork::test {

struct OtherUser {
    uid_t uid = 0;
    gid_t gid = 0;

    static std::optional<OtherUser> find()
    {
        if (::geteuid() != 0)
            return std::nullopt;
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            return std::nullopt;
        return OtherUser{nobody->pw_uid, nobody->pw_gid};
    }

    // Runs a shell command as that user; true when it exits with 0.
    bool run(const QString& shellCommand) const
    {
        QProcess process;
        process.start(QStringLiteral("setpriv"),
                      {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(gid),
                       QStringLiteral("--clear-groups"), QStringLiteral("sh"), QStringLiteral("-c"),
                       shellCommand});
        return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    // A folder of that user's own inside `parent` (which it may not write).
    bool makeFolder(const QString& path) const
    {
        const QByteArray name = path.toLocal8Bit();
        return ::mkdir(name.constData(), 0755) == 0 && ::chown(name.constData(), uid, gid) == 0;
    }
};

} // namespace ork::test
