/*
 * Checks speakableText on pairs of input and expected output. Text the voice can speak passes
 * through, full-width forms turn into ASCII, and whatever else stands in a row is replaced by a
 * single comma and space.
 */
#include "chip/speakabletext.h"

#include <gtest/gtest.h>

using ork::sim::speakableText;

TEST(SpeakableText, KeepsWhatTheMandarinVoiceSpeaksAndPausesForTheRest)
{
    struct Case {
        const char* name;
        QString text;
        QString spoken;
    };
    // In "[[a]]<b>&" the runs "[[", "]]<" and ">&" each become one pause, giving ", a, b, ". Some
    // literals are split before a b because a hex escape takes in every hex digit that follows it.
    const Case cases[] = {
        {"Chinese with its punctuation", QStringLiteral("欢迎观看，“演示”。《合成》…"),
         QStringLiteral("欢迎观看,“演示”。《合成》…")},
        {"ASCII letters, digits, punctuation", QStringLiteral("ORK7350: 3.5V, 100% ok?"),
         QStringLiteral("ORK7350: 3.5V, 100% ok?")},
        {"full-width forms become ASCII", QStringLiteral("ＯＲＫ７３５０！"),
         QStringLiteral("ORK7350!")},
        {"a Kannada digit, as in the frame that crashed", QStringLiteral("\u0CE7"),
         QStringLiteral(", ")},
        {"a run of other scripts is one pause", QStringLiteral("读\u0CE7\u0E01Ωé读"),
         QStringLiteral("读, 读")},
        {"Han beyond the first plane", QStringLiteral("合\U00020000成"), QStringLiteral("合, 成")},
        {"unpaired surrogates and replacement characters",
         QString::fromUtf16(u"a\xD800\xFFFD"
                            "b"),
         QStringLiteral("a, b")},
        {"brackets and markup", QStringLiteral("[[a]]<b>&"), QStringLiteral(", a, b, ")},
        {"controls",
         QStringLiteral("a\x01\x7F"
                        "b\r\n"),
         QStringLiteral("a, b\r\n")},
        {"empty", QString(), QString()},
    };
    // As std::string a mismatch is printed as readable text.
    for (const Case& c : cases)
        EXPECT_EQ(speakableText(c.text).toStdString(), c.spoken.toStdString()) << c.name;
}
