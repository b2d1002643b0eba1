#include "bench/core/hugepageallocations.h"

#include <gtest/gtest.h>

using namespace ork;

TEST(HugePageAllocations, AskedForOnceAndOnlyWhereTheKernelWaitsToBeAsked)
{
    constexpr std::string_view asked = "always [madvise] never\n";
    struct Case {
        const char* tunables;
        std::string_view mode;
        std::optional<std::string> restartWith;
    };
    const Case cases[] = {
        {nullptr, asked, "glibc.malloc.hugetlb=1"},
        {"", asked, "glibc.malloc.hugetlb=1"},
        // The user's own settings are kept.
        {"glibc.malloc.tcache_count=0", asked,
         "glibc.malloc.tcache_count=0:glibc.malloc.hugetlb=1"},
        // Set already: by the start before this one, or by the user, who may
        // want none.
        {"glibc.malloc.hugetlb=1", asked, std::nullopt},
        {"glibc.malloc.hugetlb=0", asked, std::nullopt},
        // Huge pages for all memory, for none, or no such file to read.
        {nullptr, "[always] madvise never\n", std::nullopt},
        {nullptr, "always madvise [never]\n", std::nullopt},
        {nullptr, "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tunablesAskingForHugePages(c.tunables, c.mode), c.restartWith)
            << (c.tunables ? c.tunables : "(unset)") << " / " << c.mode;
    }
}
