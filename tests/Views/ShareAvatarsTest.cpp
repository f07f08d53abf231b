// The share window's pictures: only https addresses are ever fetched, each at
// most once, and a picture put in place is served from the window's cache.
#include "Views/Share/ShareAvatars.h"

#include "testkit/ImageBytes.h"
#include "testkit/TempDir.h"

#include <QFile>
#include <QImage>

#include <sys/stat.h>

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

TEST(ShareAvatars, KeepsOnlyRasterPicturesAndShrinksLargeOnes)
{
    using namespace QuorvantaTest;
    // A picture's address is whatever a colleague's profile names: its bytes
    // may be a drawing that shows a private local file, or reads a pipe.
    TempDir dir;
    QImage secret(40, 40, QImage::Format_RGB32);
    secret.fill(Qt::green);
    dir.write(QStringLiteral("private.png"), encodedImage(secret, "png"));
    const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QImage wide(300, 200, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    struct Case {
        const char *name;
        QByteArray data;
        QSize size; // empty: refused
    };
    const std::vector<Case> cases = {
        {"svg showing a local image", svgShowing(dir.filePath(QStringLiteral("private.png"))), QSize()},
        {"svg reading a pipe", svgShowing(fifo), QSize()},
        {"huge top-down bmp", bmpClaiming(8000, -8000, 64), QSize()},
        {"png", encodedImage(wide, "png"), QSize(192, 128)},
        {"small jpeg", encodedImage(secret, "jpeg"), QSize(40, 40)},
    };
    for (const Case &c : cases) {
        const QImage image = ShareAvatars::decoded(c.data);
        if (c.size.isEmpty())
            EXPECT_TRUE(image.isNull()) << c.name;
        else
            EXPECT_EQ(image.size(), c.size) << c.name;
    }
}
