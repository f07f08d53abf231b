#include "testkit/FakeGoogleServer.h"
#include "testkit/ImageBytes.h"
#include "testkit/TempDir.h"

#include "Support/HTTP.h"
#include "Views/Shared/AvatarPhotos.h"

#include <QBuffer>
#include <QTest>

#include <gtest/gtest.h>

using namespace QuorvantaTest;

namespace {
QByteArray png(const QColor &color)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

TEST(AvatarPhotos, LoadsAPhotoOnceAndNeverAsksAgainAfterAFailure)
{
    // Directory photos come from the Google account's image host.
    FakeGoogleServer google;
    google.http().on(QStringLiteral("GET"), QStringLiteral("/photo/ann.png"),
                     FakeHttpServer::Response{200, png(Qt::red), "image/png"});
    google.http().on(QStringLiteral("GET"), QStringLiteral("/photo/broken.png"),
                     FakeHttpServer::Response{200, "not an image", "image/png"});
    AvatarPhotos photos(std::make_shared<HTTP::Session>());
    QList<QUrl> loaded;
    QObject::connect(&photos, &AvatarPhotos::loaded, [&](const QUrl &url) { loaded.append(url); });

    const QUrl ann = google.http().url(QStringLiteral("/photo/ann.png"));
    EXPECT_EQ(photos.photo(ann), std::nullopt); // the first ask starts the load
    EXPECT_EQ(photos.photo(ann), std::nullopt); // a second ask while loading sends nothing more
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 5000);
    ASSERT_TRUE(photos.photo(ann).has_value());
    EXPECT_EQ(photos.photo(ann)->pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(google.http().count(QStringLiteral("/photo/ann.png")), 1);

    // An answer that is no image, or no answer, leaves the initials for good.
    for (const QString &path : {QStringLiteral("/photo/broken.png"), QStringLiteral("/photo/missing.png")}) {
        const QUrl url = google.http().url(path);
        EXPECT_EQ(photos.photo(url), std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(google.http().count(path), 1, 5000);
        QTest::qWait(50);
        EXPECT_EQ(photos.photo(url), std::nullopt);
    }
    QTest::qWait(50);
    EXPECT_EQ(google.http().count(QStringLiteral("/photo/broken.png")), 1);
    EXPECT_EQ(google.http().count(QStringLiteral("/photo/missing.png")), 1);
    EXPECT_EQ(loaded.size(), 1);

    // Only web addresses are fetched.
    EXPECT_EQ(photos.photo(QUrl(QStringLiteral("file:///etc/passwd"))), std::nullopt);
    EXPECT_EQ(photos.photo(QUrl()), std::nullopt);
}

TEST(AvatarPhotos, ShowsOnlyRasterPhotosWithinTheImageBounds)
{
    // A photo address is whatever the directory or an invitation names: its
    // answer may be a drawing that shows a private local file, or a small
    // file that claims a huge image.
    TempDir dir;
    QImage secret(40, 40, QImage::Format_RGB32);
    secret.fill(Qt::green);
    dir.write(QStringLiteral("private.png"), encodedImage(secret, "png"));
    FakeGoogleServer google;
    struct Case {
        const char *path;
        QByteArray body;
        bool shown;
    };
    const std::vector<Case> cases = {
        {"/photo/drawing.svg", svgShowing(dir.filePath(QStringLiteral("private.png"))), false},
        {"/photo/huge.bmp", bmpClaiming(8000, -8000, 64), false},
        {"/photo/small.bmp", bmpClaiming(6, -4), true},
    };
    for (const Case &c : cases)
        google.http().on(QStringLiteral("GET"), QString::fromLatin1(c.path), FakeHttpServer::Response{200, c.body, "image/png"});
    AvatarPhotos photos(std::make_shared<HTTP::Session>());
    const auto url = [&](const Case &c) { return google.http().url(QString::fromLatin1(c.path)); };
    for (const Case &c : cases)
        EXPECT_EQ(photos.photo(url(c)), std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(photos.photo(url(cases.back())).has_value(), 5000);
    for (const Case &c : cases)
        QTRY_COMPARE_WITH_TIMEOUT(google.http().count(QString::fromLatin1(c.path)), 1, 5000);
    QTest::qWait(200);
    for (const Case &c : cases)
        EXPECT_EQ(photos.photo(url(c)).has_value(), c.shown) << c.path;
}
