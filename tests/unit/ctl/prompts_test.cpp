/*
 * Checks how a prompt list becomes exported frames: text is read into prompts that carry their
 * line number, names become C identifiers, and a long prompt is split and written out. The
 * expected frames are built apart, with gbk and synthesisFrame, and compared byte for byte.
 */
#include "ctl/prompts.h"

#include "synthesis/synthesisframe.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

namespace {

using ork::ctl::Prompt;

QByteArray gbk(const QString& text)
{
    // encode gives a lazy result that refers to the encoder; it becomes a QByteArray in the
    // return, while the temporary still lives.
    return QStringEncoder("GBK").encode(text);
}

TEST(Prompts, ReadOnePromptALineOrNamedByATab)
{
    const QList<Prompt> prompts = ork::ctl::readPrompts(
        u"# the lift\r\n欢迎光临\r\n\r\nfloor 3\t三楼到了\n  \n\t无名\nlast"_qs);
    const QList<Prompt> expected = {{2, {}, u"欢迎光临"_qs},
                                    {4, u"floor 3"_qs, u"三楼到了"_qs},
                                    {6, {}, u"\t无名"_qs},
                                    {7, {}, u"last"_qs}};
    EXPECT_EQ(prompts, expected);
}

TEST(Prompts, CNamesAreIdentifiersAndMeetingNamesAreRefused)
{
    // An unnamed prompt is named by its line, and 欢迎 by its code points. A refusal gives no names;
    // x clashes with x_length because a prompt's name also claims itself with _length added.
    const struct {
        QList<Prompt> prompts;
        QStringList names;
        const char* error;
    } cases[] = {
        {{{1, u"welcome"_qs, u"a"_qs}, {2, {}, u"b"_qs}, {3, u"floor-3.b c"_qs, u"c"_qs}},
         {u"welcome"_qs, u"prompt_2"_qs, u"floor_3_b_c"_qs},
         ""},
        {{{1, u"3rd"_qs, u"a"_qs}, {2, u"int"_qs, u"b"_qs}, {3, u"欢迎"_qs, u"c"_qs}},
         {u"prompt_3rd"_qs, u"int_prompt"_qs, u"u6B22u8FCE"_qs},
         ""},
        {{{1, u"a-b"_qs, u"a"_qs}, {4, u"a_b"_qs, u"b"_qs}},
         {},
         "the prompts on lines 1 and 4 both give the C name \"a_b\": rename one"},
        {{{1, u"x"_qs, u"a"_qs}, {2, u"x_length"_qs, u"b"_qs}},
         {},
         "the prompts on lines 1 and 2 both give the C name \"x_length\": rename one"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_EQ(ork::ctl::cNames(c.prompts, error), c.names);
        EXPECT_EQ(error.toStdString(), c.error);
    }
}

// A prompt longer than one frame: its frames in order, each the frame of its
// piece, cut at a sentence end.
TEST(Prompts, LongPromptGivesItsFramesInOrder)
{
    const QString first = u"请扶好扶手。"_qs.repeated(40);
    const QString second = u"欢迎光临"_qs;
    QString error;
    const QList<ork::ctl::PromptCheck> checks = ork::ctl::checkPrompts(
        {{1, u"long"_qs, first + second}}, ork::TextEncoding::Gbk, 400, {}, error);
    ASSERT_TRUE(error.isEmpty());
    ASSERT_EQ(checks.size(), 1);
    EXPECT_TRUE(checks[0].isClean());
    ASSERT_EQ(checks[0].frames.size(), 2);
    // A sentence is 6 characters, 12 bytes in GBK, so 33 of them, 198 characters or 396 bytes,
    // reach the last sentence end within 400. The cut counts characters.
    EXPECT_EQ(checks[0].cuts, QList<qsizetype>{198});
    const QByteArray frames = ork::ctl::exportFrames(
        checks, {u"long"_qs}, ork::ctl::ExportFormat::Binary, ork::TextEncoding::Gbk, 400);
    EXPECT_EQ(frames,
              ork::synthesisFrame(ork::TextEncoding::Gbk, gbk(first.first(198))) +
                  ork::synthesisFrame(ork::TextEncoding::Gbk, gbk(first.sliced(198) + second)));
}

} // namespace
