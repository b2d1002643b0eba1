/*
 * Checks the text that a voice control's value turns into and the frame that carries it.
 * `voiceTagText` maps a source and a value to a bracketed tag, and `voiceTagFrame` wraps that tag
 * as a synthesis command with encoding byte 01. A table covers the accepted values, byte strings
 * written out in full pin some frames on their own, and values outside a control's range have to
 * give nothing at all.
 */
#include "synthesis/voicetags.h"

#include "support/testbytes.h"

#include <gtest/gtest.h>

using namespace ork;

namespace {

// Volume, speed and tone count from 1 but their tags from 0, so volume 11 is [v10]. Speaker 0 is
// [m3], and speakers 1 to 5 are [m51] to [m55].
struct TagRow {
    VoiceTagSource source;
    int value;
    const char* tag;
};

// Every value each control can take.
const TagRow tagTable[] = {
    {VoiceTagSource::Speaker, 0, "[m3]"},  {VoiceTagSource::Speaker, 1, "[m51]"},
    {VoiceTagSource::Speaker, 2, "[m52]"}, {VoiceTagSource::Speaker, 3, "[m53]"},
    {VoiceTagSource::Speaker, 4, "[m54]"}, {VoiceTagSource::Speaker, 5, "[m55]"},
    {VoiceTagSource::Volume, 1, "[v0]"},   {VoiceTagSource::Volume, 2, "[v1]"},
    {VoiceTagSource::Volume, 3, "[v2]"},   {VoiceTagSource::Volume, 4, "[v3]"},
    {VoiceTagSource::Volume, 5, "[v4]"},   {VoiceTagSource::Volume, 6, "[v5]"},
    {VoiceTagSource::Volume, 7, "[v6]"},   {VoiceTagSource::Volume, 8, "[v7]"},
    {VoiceTagSource::Volume, 9, "[v8]"},   {VoiceTagSource::Volume, 10, "[v9]"},
    {VoiceTagSource::Volume, 11, "[v10]"}, {VoiceTagSource::Speed, 1, "[s0]"},
    {VoiceTagSource::Speed, 2, "[s1]"},    {VoiceTagSource::Speed, 3, "[s2]"},
    {VoiceTagSource::Speed, 4, "[s3]"},    {VoiceTagSource::Speed, 5, "[s4]"},
    {VoiceTagSource::Speed, 6, "[s5]"},    {VoiceTagSource::Speed, 7, "[s6]"},
    {VoiceTagSource::Speed, 8, "[s7]"},    {VoiceTagSource::Speed, 9, "[s8]"},
    {VoiceTagSource::Speed, 10, "[s9]"},   {VoiceTagSource::Speed, 11, "[s10]"},
    {VoiceTagSource::Tone, 1, "[t0]"},     {VoiceTagSource::Tone, 2, "[t1]"},
    {VoiceTagSource::Tone, 3, "[t2]"},     {VoiceTagSource::Tone, 4, "[t3]"},
    {VoiceTagSource::Tone, 5, "[t4]"},     {VoiceTagSource::Tone, 6, "[t5]"},
    {VoiceTagSource::Tone, 7, "[t6]"},     {VoiceTagSource::Tone, 8, "[t7]"},
    {VoiceTagSource::Tone, 9, "[t8]"},     {VoiceTagSource::Tone, 10, "[t9]"},
    {VoiceTagSource::Tone, 11, "[t10]"},   {VoiceTagSource::Reset, 0, "[d]"},
};

} // namespace

TEST(VoiceTags, EverySourceAndValueSendsItsTagAloneWithEncodingByteOne)
{
    for (const TagRow& row : tagTable) {
        const QByteArray tag(row.tag);
        EXPECT_EQ(voiceTagText(row.source, row.value), tag);
        // The high length byte can stay fixed at 00 below: the longest tags, such as [m51], have 5
        // bytes and give a length of 7.
        const QByteArray frame = voiceTagFrame(row.source, row.value);
        // FD, length = command + encoding + tag, 01 synthesis, 01 GBK, the tag.
        const QByteArray expected =
            QByteArray("\xFD\x00", 2) + char(tag.size() + 2) + "\x01\x01" + tag;
        EXPECT_EQ(hex(frame), hex(expected)) << row.tag;
    }
}

// These bytes don't depend on the table or the sum above: [m54] is 5B 6D 35 34 5D, five bytes, so
// the length is 07, while [d] has three and gives 05.
TEST(VoiceTags, FramesAsTheChipExpectsThem)
{
    EXPECT_EQ(hex(voiceTagFrame(VoiceTagSource::Speaker, 4)), "FD 00 07 01 01 5B 6D 35 34 5D");
    EXPECT_EQ(hex(voiceTagFrame(VoiceTagSource::Speaker, 0)), "FD 00 06 01 01 5B 6D 33 5D");
    EXPECT_EQ(hex(voiceTagFrame(VoiceTagSource::Volume, 11)), "FD 00 07 01 01 5B 76 31 30 5D");
    EXPECT_EQ(hex(voiceTagFrame(VoiceTagSource::Volume, 10)), "FD 00 06 01 01 5B 76 39 5D");
    EXPECT_EQ(hex(voiceTagFrame(VoiceTagSource::Speed, 1)), "FD 00 06 01 01 5B 73 30 5D");
    EXPECT_EQ(hex(voiceTagFrame(VoiceTagSource::Reset, 0)), "FD 00 05 01 01 5B 64 5D");
}

TEST(VoiceTags, NoSpeakerSendsM50AndValuesNoControlCanHaveGiveNoFrame)
{
    // Goes one step beyond both ends of the speaker range, which is 0 to 5.
    for (int entry = -1; entry <= 6; ++entry)
        EXPECT_NE(voiceTagText(VoiceTagSource::Speaker, entry), "[m50]") << entry;
    // Values just beyond an end of their range. Zero is out for volume and speed, though it is
    // valid for speaker and reset. The tag field isn't read in this test.
    const TagRow outOfRange[] = {
        {VoiceTagSource::Speaker, -1, ""}, {VoiceTagSource::Speaker, 6, ""},
        {VoiceTagSource::Volume, 0, ""},   {VoiceTagSource::Volume, 12, ""},
        {VoiceTagSource::Speed, 0, ""},    {VoiceTagSource::Tone, 12, ""}};
    for (const TagRow& row : outOfRange) {
        EXPECT_TRUE(voiceTagText(row.source, row.value).isEmpty()) << row.value;
        // The frame is empty too, not a header without a tag.
        EXPECT_TRUE(voiceTagFrame(row.source, row.value).isEmpty()) << row.value;
    }
}
