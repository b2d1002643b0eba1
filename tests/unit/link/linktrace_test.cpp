#include "link/linktrace.h"

#include <gtest/gtest.h>

// The traces are for support: silent unless QT_LOGGING_RULES asks for them.
TEST(LinkTrace, EachLinkHasItsOwnTraceOffUnlessAsked)
{
    const std::pair<const QLoggingCategory&, const char*> traces[] = {
        {ork::linkTrace(), "ork.link"}, {ork::usbTrace(), "ork.usb"}};
    for (const auto& [trace, name] : traces) {
        EXPECT_STREQ(trace.categoryName(), name);
        EXPECT_FALSE(trace.isDebugEnabled()) << name;
        EXPECT_TRUE(trace.isWarningEnabled()) << name;
    }
}
