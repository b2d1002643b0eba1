#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ork {

// A send box laying out a line of megabytes allocates about 35 bytes per
// character afresh on each edit, and frees them at the next: with 4 KB pages,
// faulting that memory in is a third of a 10 MB paste. glibc backs such
// blocks with transparent huge pages only when GLIBC_TUNABLES says so at
// start-up, and the kernel gives them only to memory that asks where its mode
// is "madvise".

// What GLIBC_TUNABLES should hold for huge pages, given what it holds now (null
// when unset) and the kernel's mode as /sys/kernel/mm/transparent_hugepage/enabled
// reads; nothing when starting again would not change anything: the mode gives
// huge pages to all memory or to none, or the allocator's huge-page setting is
// named already (by an earlier start or by the user).
std::optional<std::string> tunablesAskingForHugePages(const char* current,
                                                      std::string_view transparentHugePageMode);

// Starts the program again with that setting, once, before anything else has
// run; returns only where it need not, or could not. Started again, it puts
// GLIBC_TUNABLES back as the user had it, so the programs this one starts get
// the user's own environment.
void restartWithHugePageAllocations(char* argv[]);

} // namespace ork
