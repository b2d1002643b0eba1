/*
 * Measures the process's memory two ways, as heap bytes the program still holds and as resident
 * bytes, choosing the heap source by whether AddressSanitizer replaces malloc.
 */
#pragma once

#include <QtGlobal>

#include <fstream>

#if defined(__SANITIZE_ADDRESS__)
#define ORK_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORK_UNDER_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef ORK_UNDER_ADDRESS_SANITIZER
#include <sanitizer/allocator_interface.h>
// Its allocator quarantines freed blocks, which stay resident.
constexpr bool residentFigureCounts = false;
inline qint64 heapInUseBytes()
{
    return qint64(__sanitizer_get_current_allocated_bytes());
}
#else
#include <malloc.h>
constexpr bool residentFigureCounts = true;
inline qint64 heapInUseBytes()
{
    // Large blocks are mapped outside the arenas, so hblkhd is added to uordblks.
    return qint64(mallinfo2().uordblks) + qint64(mallinfo2().hblkhd);
}
#endif

inline qint64 residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return qint64(resident) * 4096;
}
