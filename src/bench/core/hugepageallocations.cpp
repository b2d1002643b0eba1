#include "bench/core/hugepageallocations.h"

#include "files/checkedfile.h"

#include <cstdlib>
#include <unistd.h>

namespace ork {

namespace {

constexpr std::string_view hugePageSetting = "glibc.malloc.hugetlb";

std::string transparentHugePageMode()
{
    const CheckedFile mode = CheckedFile::openForReading(
        QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"), FileOwner::Anyone);
    if (!mode.isOpen())
        return {};
    return mode.read(256).value_or(QByteArray()).toStdString();
}

} // namespace

std::optional<std::string> tunablesAskingForHugePages(const char* current,
                                                      std::string_view transparentHugePageMode)
{
    if (transparentHugePageMode.find("[madvise]") == std::string_view::npos)
        return std::nullopt;
    std::string tunables = current ? current : "";
    if (tunables.find(hugePageSetting) != std::string::npos)
        return std::nullopt;
    if (!tunables.empty())
        tunables += ':';
    return tunables.append(hugePageSetting).append("=1");
}

namespace {

// While the program starts again: what GLIBC_TUNABLES held before, after a
// "=", or empty when it was unset.
constexpr const char* userTunables = "ORK7350_USER_GLIBC_TUNABLES";

// The environment as the user gave it, for the programs this one starts (the
// file manager, the virtual board): glibc has read the setting already.
void restoreUserTunables()
{
    const char* kept = std::getenv(userTunables);
    if (!kept)
        return;
    if (*kept == '=')
        ::setenv("GLIBC_TUNABLES", kept + 1, 1);
    else
        ::unsetenv("GLIBC_TUNABLES");
    ::unsetenv(userTunables);
}

} // namespace

void restartWithHugePageAllocations(char* argv[])
{
    if (std::getenv(userTunables)) {
        restoreUserTunables();
        return;
    }
    const char* current = std::getenv("GLIBC_TUNABLES");
    const std::optional<std::string> tunables =
        tunablesAskingForHugePages(current, transparentHugePageMode());
    if (!tunables)
        return;
    const std::string before = current ? std::string("=") + current : std::string();
    if (::setenv(userTunables, before.c_str(), 1) == 0 &&
        ::setenv("GLIBC_TUNABLES", tunables->c_str(), 1) == 0)
        ::execv("/proc/self/exe", argv);
    // Not started again: this run goes on with small pages.
    restoreUserTunables();
}

} // namespace ork
