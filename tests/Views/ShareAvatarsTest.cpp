// The share window's pictures: only https addresses are ever fetched, each at
// most once, and a picture put in place is served from the window's cache.
#include "Views/Share/ShareAvatars.h"

#include <QImage>

#include <gtest/gtest.h>

TEST(ShareAvatars, FetchesOnlyHttpsAddressesAndEachOnce)
{
    const std::pair<const char *, bool> cases[] = {
        {"https://avatars.slack-edge.example/u2_72.png", true},
        {"HTTPS://avatars.example.com/a.png", true},
        {"http://avatars.example.com/a.png", false},
        {"file:///etc/passwd", false},
        {"data:image/png;base64,AAAA", false},
        {"https:///no-host.png", false},
        {"", false},
    };
    for (const auto &[address, fetchable] : cases)
        EXPECT_EQ(ShareAvatars::isFetchable(QUrl(QString::fromUtf8(address))), fetchable) << address;

    ShareAvatars avatars;
    EXPECT_FALSE(avatars.picture(QUrl("http://avatars.example.com/a.png")));
    EXPECT_FALSE(avatars.picture(QUrl("file:///tmp/a.png")));
    EXPECT_EQ(avatars.fetchCount(), 0);

    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QUrl url("https://avatars.example.com/mina.png");
    avatars.insert(url, image);
    ASSERT_TRUE(avatars.picture(url));
    EXPECT_EQ(avatars.picture(url)->pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(avatars.fetchCount(), 0);
}
