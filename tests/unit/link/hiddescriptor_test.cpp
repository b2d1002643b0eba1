/*
 * Checks the reading of HID report descriptors: tables of raw descriptor bytes go through
 * `parseReportDescriptor`, which must give the longest input and output report or no layout at
 * all. `reportLayoutOrFallback` is then shown to turn a missing or unreadable descriptor into a
 * usable layout, and `hidrawReportDescriptorPath` to name a sysfs file for numbered hidraw nodes
 * alone. The tests share only the descriptor bytes built here and need no device.
 */
#include "link/hidapibackend.h"
#include "link/hiddescriptor.h"

#include "support/testbytes.h"

#include <gtest/gtest.h>

#include <initializer_list>

using ork::HidReportLayout;

namespace {

// A vendor-defined collection with one unnumbered Input and Output report.
QByteArray vendorDescriptor(int inputCount, int outputCount)
{
    // Report count (0x95) has one data byte here, so both counts must be 0 to 255. The size of 8
    // bits set by 0x75 is global and still holds for the Output item, so only the count is set
    // again.
    return bytes({0x06, 0x00, 0xFF, 0x09,        0x01, 0xA1, 0x01,       0x15, 0x00,
                  0x26, 0xFF, 0x00, 0x75,        0x08, 0x95, inputCount, 0x09, 0x01,
                  0x81, 0x02, 0x95, outputCount, 0x09, 0x01, 0x91,       0x02, 0xC0});
}

// The standard boot keyboard descriptor (HID 1.11, appendix B.1): 8 bytes in, 1 byte (LEDs) out.
const QByteArray bootKeyboard = bytes(
    {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
     0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01,
     0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06,
     0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0});

struct DescriptorCase {
    const char* name;
    QByteArray descriptor;
    // Input length, output length, then whether reports are numbered; `nullopt` where the parser
    // must refuse the bytes.
    std::optional<HidReportLayout> expected;
};

} // namespace

TEST(ReportDescriptor, lengthsAreTheLongestReportPlusItsNumber)
{
    // A length has one byte on top for the report number, even when reports are unnumbered, and a
    // direction without a report stays 0. The keyboard's input is 8x1 + 1x8 + 6x8 = 64 bits, so 8
    // + 1 = 9; its output is 5x1 + 1x3 = 8 bits, so 1 + 1 = 2. In the push case count 32 is saved,
    // count 4 gives input 5, and the pop brings 32 back for output 33.
    const DescriptorCase cases[] = {
        {"board bridge, 32 bytes each way", vendorDescriptor(32, 32), {{{33, 33}, false}}},
        {"64 bytes each way", vendorDescriptor(64, 64), {{{65, 65}, false}}},
        {"32 in, 8 out", vendorDescriptor(32, 8), {{{33, 9}, false}}},
        {"boot keyboard", bootKeyboard, {{{9, 2}, false}}},
        {"numbered reports: the longest counts",
         bytes({0x85, 0x01, 0x75, 0x08, 0x95, 0x08, 0x81, 0x02, 0x85, 0x02, 0x95, 0x10, 0x81, 0x02,
                0x91, 0x02}),
         {{{17, 17}, true}}},
        {"push and pop restore size and count",
         bytes({0x75, 0x08, 0x95, 0x20, 0xA4, 0x95, 0x04, 0x81, 0x02, 0xB4, 0x91, 0x02}),
         {{{5, 33}, false}}},
        {"four-byte item data",
         bytes({0x77, 0x08, 0x00, 0x00, 0x00, 0x97, 0x20, 0x00, 0x00, 0x00, 0x81, 0x02}),
         {{{33, 0}, false}}},
        {"long items are skipped",
         bytes({0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x75, 0x08, 0x95, 0x20, 0x91, 0x02}),
         {{{0, 33}, false}}},
        {"bits round up to a byte", bytes({0x75, 0x01, 0x95, 0x03, 0x81, 0x02}), {{{2, 0}, false}}},
        {"empty", QByteArray(), std::nullopt},
        {"item cut short", bytes({0x75, 0x08, 0x95}), std::nullopt},
        {"four-byte item cut short", bytes({0x97, 0x20, 0x00}), std::nullopt},
        {"long item cut short", bytes({0xFE, 0x05, 0x10, 0xAA}), std::nullopt},
        {"long item header cut short", bytes({0xFE, 0x05}), std::nullopt},
        {"pop without push", bytes({0x75, 0x08, 0xB4}), std::nullopt},
        {"report number 0", bytes({0x85, 0x00, 0x75, 0x08, 0x95, 0x20, 0x81, 0x02}), std::nullopt},
        {"report number above a byte", bytes({0x86, 0x00, 0x01}), std::nullopt},
        {"report longer than a 16-bit length",
         bytes({0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02}),
         std::nullopt},
        {"many huge reports do not wrap round",
         bytes({0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF,
                0x81, 0x02, 0x81, 0x02, 0x81, 0x02, 0x81, 0x02, 0x81, 0x02}),
         std::nullopt},
    };
    for (const DescriptorCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ork::parseReportDescriptor(c.descriptor), c.expected);
    }
}

TEST(ReportDescriptor, unreadableOrUnusableDescriptorFallsBackTo33Bytes)
{
    const HidReportLayout fallback{{33, 33}, false};
    EXPECT_EQ(ork::reportLayoutOrFallback(std::nullopt), fallback);
    EXPECT_EQ(ork::reportLayoutOrFallback(bytes({0x75, 0x08, 0x95})), fallback);
    EXPECT_EQ(ork::reportLayoutOrFallback(QByteArray()), fallback);
    EXPECT_EQ(ork::reportLayoutOrFallback(bootKeyboard), (HidReportLayout{{9, 2}, false}));
}

TEST(ReportDescriptor, sysfsPathOnlyForHidrawNodes)
{
    EXPECT_EQ(ork::hidrawReportDescriptorPath(u"/dev/hidraw3"),
              QStringLiteral("/sys/class/hidraw/hidraw3/device/report_descriptor"));
    EXPECT_EQ(ork::hidrawReportDescriptorPath(u"/dev/hidraw12"),
              QStringLiteral("/sys/class/hidraw/hidraw12/device/report_descriptor"));
    // The whole path must match: some of these carry more after a valid start, which a test of the
    // prefix alone would let through.
    for (const char16_t* other : {u"/dev/pts/1", u"/dev/hidraw", u"/dev/hidraw1/../sda", u"hidraw1",
                                  u"/dev/hidraw1\n", u""})
        EXPECT_EQ(ork::hidrawReportDescriptorPath(other), std::nullopt)
            << QString::fromUtf16(other).toStdString();
}
