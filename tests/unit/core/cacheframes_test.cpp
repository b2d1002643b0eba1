/*
 * Pins the bytes of the cache store and cache play frames against frames written out by hand.
 */
#include "core/cacheframes.h"

#include "support/testbytes.h"

#include <gtest/gtest.h>

namespace {

using ork::TextEncoding;

TEST(CacheFrames, CacheStoreCarriesTheSectionAndNoEncoding)
{
    EXPECT_EQ(hex(ork::cacheStoreFrame(0, "\xBA\xCF\xB3\xC9")), u"FD 00 06 31 00 BA CF B3 C9"_qs);
    EXPECT_EQ(hex(ork::cacheStoreFrame(15, "\xBA\xCF\xB3\xC9")), u"FD 00 06 31 0F BA CF B3 C9"_qs);
    // The length counts what follows the first three bytes: 4096 - 3 is 4093, or 0x0FFD.
    const QByteArray full = ork::cacheStoreFrame(0, QByteArray(4091, 'a'));
    EXPECT_EQ(full.size(), 4096);
    EXPECT_EQ(lengthField(full), 0x0FFD);
}

TEST(CacheFrames, CachePlayPacksRepeatsAndEncoding)
{
    // The last byte holds the repeats plus one above the encoding's four bits, so 14 gives F.
    EXPECT_EQ(hex(ork::cachePlayFrame(0, TextEncoding::Gbk)), u"FD 00 02 32 11"_qs);
    EXPECT_EQ(hex(ork::cachePlayFrame(2, TextEncoding::Gb2312)), u"FD 00 02 32 30"_qs);
    EXPECT_EQ(hex(ork::cachePlayFrame(14, TextEncoding::Utf16BigEndian)), u"FD 00 02 32 F4"_qs);
    EXPECT_EQ(hex(ork::cachePlayFrame(0, TextEncoding::Big5)), u"FD 00 02 32 12"_qs);
}

} // namespace
