#include "Support/Log.h"

#include <gtest/gtest.h>

TEST(LogRef, KnownValues)
{
    EXPECT_EQ(Log::ref(QString()), QStringLiteral("33niihzj4ux45"));
    EXPECT_EQ(Log::ref(QStringLiteral("abc")), QStringLiteral("3ij4032qvzk23"));
}
