/*
 * Checks conversion between LF and CR LF text and the matching shift of character positions.
 */
#include "core/crlftext.h"

#include <gtest/gtest.h>

using namespace ork;

TEST(CrLfText, LineBreaksCountAsTwoCharacters)
{
    EXPECT_EQ(toCrLf(u"a\nb\n"), QStringLiteral("a\r\nb\r\n"));
    EXPECT_EQ(fromCrLf(u"a\r\nb\r\n"), QStringLiteral("a\nb\n"));
    EXPECT_EQ(crLfPosition(u"a\nb", 2), 3);
    // Position 99 is past the end and is cut to the converted length, 4.
    EXPECT_EQ(crLfPosition(u"a\nb", 99), 4);
    EXPECT_EQ(boxPosition(u"a\r\nb", 3), 2);
    EXPECT_EQ(boxPosition(u"a\r\nb", 0), 0);
}
