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

void restartWithHugePageAllocations(char* argv[])
{
    const std::optional<std::string> tunables =
        tunablesAskingForHugePages(std::getenv("GLIBC_TUNABLES"), transparentHugePageMode());
    if (!tunables || ::setenv("GLIBC_TUNABLES", tunables->c_str(), 1) != 0)
        return;
    ::execv("/proc/self/exe", argv);
    // Not started again: this run goes on with small pages, and the programs
    // it starts get the setting.
}

} // namespace ork
