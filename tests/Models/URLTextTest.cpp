#include "Models/URLText.h"

#include <gtest/gtest.h>

namespace {

// An address read from a record file is one that a save writes back as the
// same text, so a record reads back equal after a save.
TEST(URLText, ReadsOnlyAddressesThatSurviveASave)
{
    for (const QString &text : {QStringLiteral("https://img.test/a.png"), QStringLiteral("https://img.test/a%20b.png"),
                               QStringLiteral("h###"), QStringLiteral("https://x.test/#a#b")}) {
        const auto url = URLText::read(text);
        if (!url)
            continue;
        const auto again = URLText::read(URLText::write(*url));
        ASSERT_TRUE(again.has_value()) << text.toStdString();
        EXPECT_EQ(*again, *url) << text.toStdString();
    }
    EXPECT_EQ(URLText::read(QString()), std::nullopt);
    EXPECT_EQ(URLText::read(QStringLiteral("https://img.test/a.png")), QUrl("https://img.test/a.png"));
}

} // namespace
