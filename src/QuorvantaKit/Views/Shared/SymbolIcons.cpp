/*
 * Turns symbol names into icons and recoloured pixmaps. The table decides which symbols exist: a
 * name outside it gives an empty icon, path or pixmap. For an icon, the desktop theme is preferred
 * and the bundled SVG is the fallback; the recoloured pixmaps are always made from the SVG. They
 * are rendered at device pixels, each pixel is split into its shares of two layers, and the
 * colours are written over it before the result goes into QPixmapCache. The same split tells
 * whether a drawing has a second layer at all.
 */
#include "Views/Shared/SymbolIcons.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {
// Symbol → freedesktop icon name ("" where no theme icon means the same).
const QHash<QString, QString> &table()
{
    // Built once, on the first call. The key alone makes a symbol known, so one without a theme
    // icon still needs its entry with an empty value. Several symbols may share a theme name.
    static const QHash<QString, QString> names = {
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh")},
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("view-refresh")},
        {QStringLiteral("arrow.up.right"), QString()},
        {QStringLiteral("beach.umbrella.fill"), QString()},
        {QStringLiteral("bell.and.waves.left.and.right.fill"), QStringLiteral("alarm")},
        {QStringLiteral("bell.badge"), QStringLiteral("preferences-system-notifications")},
        {QStringLiteral("bird.fill"), QString()},
        {QStringLiteral("building.2"), QString()},
        {QStringLiteral("calendar"), QStringLiteral("x-office-calendar")},
        {QStringLiteral("calendar.badge.clock"), QStringLiteral("appointment-soon")},
        {QStringLiteral("calendar.badge.exclamationmark"), QStringLiteral("appointment-missed")},
        {QStringLiteral("cat.fill"), QString()},
        {QStringLiteral("checkmark"), QStringLiteral("object-select")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-ok")},
        {QStringLiteral("chevron.left"), QStringLiteral("go-previous")},
        {QStringLiteral("chevron.right"), QStringLiteral("go-next")},
        {QStringLiteral("chevron.up"), QStringLiteral("go-up")},
        {QStringLiteral("clock"), QStringLiteral("appointment-soon")},
        {QStringLiteral("cloud.fill"), QStringLiteral("weather-overcast")},
        {QStringLiteral("crown.fill"), QString()},
        {QStringLiteral("cup.and.saucer"), QString()},
        {QStringLiteral("cup.and.saucer.fill"), QString()},
        {QStringLiteral("doc.on.doc"), QStringLiteral("edit-copy")},
        {QStringLiteral("doc.text"), QStringLiteral("text-x-generic")},
        {QStringLiteral("dog.fill"), QString()},
        {QStringLiteral("drop.fill"), QString()},
        {QStringLiteral("envelope"), QStringLiteral("mail-unread")},
        {QStringLiteral("envelope.fill"), QStringLiteral("mail-unread")},
        {QStringLiteral("exclamationmark.bubble"), QString()},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning")},
        {QStringLiteral("figure.yoga"), QString()},
        {QStringLiteral("fish.fill"), QString()},
        {QStringLiteral("gamecontroller.fill"), QStringLiteral("input-gaming")},
        {QStringLiteral("gearshape"), QStringLiteral("preferences-system")},
        {QStringLiteral("globe"), QStringLiteral("applications-internet")},
        {QStringLiteral("hand.thumbsdown"), QString()},
        {QStringLiteral("hand.thumbsdown.fill"), QString()},
        {QStringLiteral("hand.thumbsup"), QString()},
        {QStringLiteral("hand.thumbsup.fill"), QString()},
        {QStringLiteral("hands.clap.fill"), QString()},
        {QStringLiteral("hourglass.tophalf.filled"), QString()},
        {QStringLiteral("info.circle"), QStringLiteral("help-about")},
        {QStringLiteral("kavri"), QString()},
        {QStringLiteral("leaf.fill"), QString()},
        {QStringLiteral("link"), QStringLiteral("insert-link")},
        {QStringLiteral("lock"), QStringLiteral("changes-prevent")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find")},
        {QStringLiteral("mappin.and.ellipse"), QStringLiteral("mark-location")},
        {QStringLiteral("moon.stars.fill"), QStringLiteral("weather-clear-night")},
        {QStringLiteral("number"), QString()},
        {QStringLiteral("paperplane.fill"), QStringLiteral("document-send")},
        {QStringLiteral("party.popper.fill"), QString()},
        {QStringLiteral("pencil"), QStringLiteral("document-edit")},
        {QStringLiteral("person"), QStringLiteral("avatar-default")},
        {QStringLiteral("person.2"), QStringLiteral("system-users")},
        {QStringLiteral("person.2.wave.2.fill"), QStringLiteral("system-users")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("avatar-default")},
        {QStringLiteral("person.crop.circle.fill"), QStringLiteral("avatar-default")},
        {QStringLiteral("photo.badge.plus"), QStringLiteral("insert-image")},
        {QStringLiteral("play.fill"), QStringLiteral("media-playback-start")},
        {QStringLiteral("sailboat.fill"), QString()},
        {QStringLiteral("sparkles"), QString()},
        {QStringLiteral("square.and.arrow.down"), QStringLiteral("document-save")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("document-send")},
        {QStringLiteral("star.fill"), QStringLiteral("starred")},
        {QStringLiteral("sun.horizon"), QStringLiteral("daytime-sunrise")},
        {QStringLiteral("sun.horizon.fill"), QStringLiteral("daytime-sunrise")},
        {QStringLiteral("sun.max.fill"), QStringLiteral("weather-clear")},
        {QStringLiteral("sunrise.fill"), QStringLiteral("daytime-sunrise")},
        {QStringLiteral("sunset"), QStringLiteral("daytime-sunset")},
        {QStringLiteral("tennisball.fill"), QString()},
        {QStringLiteral("text.magnifyingglass"), QStringLiteral("edit-find")},
        {QStringLiteral("tortoise.fill"), QString()},
        {QStringLiteral("trophy.fill"), QString()},
        {QStringLiteral("video.fill"), QStringLiteral("camera-web")},
        {QStringLiteral("water.waves"), QString()},
        {QStringLiteral("wind"), QString()},
        {QStringLiteral("xmark"), QStringLiteral("window-close")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("edit-clear")},
        {QStringLiteral("zzz"), QString()},
    };
    return names;
}
} // namespace

namespace SymbolIcons {

// The theme's icon may look different from our drawing and ignores our two layers; callers that
// need exact colours use tinted or palette.
QIcon icon(const QString &symbol)
{
    if (!contains(symbol))
        return {};
    const QIcon bundled(resourcePath(symbol));
    const QString name = themeName(symbol);
    return name.isEmpty() ? bundled : QIcon::fromTheme(name, bundled);
}

// Empty both for an unknown symbol and for a known one without a theme icon; contains tells the
// two apart.
QString themeName(const QString &symbol)
{
    return table().value(symbol);
}

QStringList symbols()
{
    QStringList list = table().keys();
    // A QHash returns its keys in no fixed order, so they are sorted to give the same list on each
    // run.
    list.sort();
    return list;
}

bool contains(const QString &symbol)
{
    return table().contains(symbol);
}

// The file is named after the symbol, so "calendar" becomes ":/icons/calendar.svg". A new table
// entry therefore needs a drawing of that name in the resources.
QString resourcePath(const QString &symbol)
{
    return contains(symbol) ? QStringLiteral(":/icons/%1.svg").arg(symbol) : QString();
}

namespace {
// Our drawing of a symbol rendered at `pixels`, unpremultiplied.
QImage rendered(const QString &symbol, int pixels)
{
    // This format keeps the colour channels independent of alpha, which shares relies on: in a
    // premultiplied image a half-transparent red edge would read as a darker red.
    QImage image(pixels, pixels, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it must be cleared before the drawing is painted
    // over it.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(resourcePath(symbol));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    return image;
}

// A pixel of a drawing as its shares of the two layers: black is the first,
// red the second, white a hole through which the background shows; edges mix
// them linearly.
struct Shares {
    qreal first;
    qreal second;
};
// In a mix of black, red and white only white has any green, so green measures the white part.
// Opaque black gives (1, 0), red (1 - 1, 1 - 0) = (0, 1) and white (0, 0). A grey with red and
// green at 0.6 gives (0.4, 0), and alpha scales both shares.
Shares shares(QRgb pixel)
{
    const qreal alpha = qAlpha(pixel) / 255.0;
    const qreal red = qRed(pixel) / 255.0;
    const qreal white = qGreen(pixel) / 255.0;
    return {alpha * std::clamp(1.0 - red, 0.0, 1.0), alpha * std::clamp(red - white, 0.0, 1.0)};
}

// The key has to name everything that affects the pixels, or one picture would be returned for
// another. The device pixel ratio is left out on purpose: side 16 at ratio 2 and side 32 at ratio
// 1 share the same 32 pixels, so the ratio is set on the returned pixmap after a hit as well.
QPixmap cachedOrMade(const QString &key, qreal devicePixelRatio, const std::function<QImage()> &make)
{
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        cached.setDevicePixelRatio(devicePixelRatio);
        return cached;
    }
    QPixmap pixmap = QPixmap::fromImage(make());
    // The pixmap is returned whether or not the cache takes it; a picture that was dropped is
    // simply made again next time.
    QPixmapCache::insert(key, pixmap);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

int pixelsOf(qreal side, qreal devicePixelRatio)
{
    // Rounds to whole pixels, so 13 at ratio 1.25 is 16.25 and becomes 16. At least one pixel is
    // kept, as an image of size 0 could not be painted on.
    return std::max(1, int(std::lround(side * devicePixelRatio)));
}
} // namespace

QPixmap tinted(const QString &symbol, qreal side, const QColor &color, qreal devicePixelRatio)
{
    if (!contains(symbol) || side <= 0)
        return {};
    const int pixels = pixelsOf(side, devicePixelRatio);
    // The colour goes in as eight hex digits with its alpha, so two colours that differ only in
    // opacity get separate entries.
    const QString key = QStringLiteral("symbol:%1:%2:%3").arg(symbol).arg(pixels).arg(color.rgba(), 8, 16, QLatin1Char('0'));
    return cachedOrMade(key, devicePixelRatio, [&] {
        QImage image = rendered(symbol, pixels);
        // Both layers become the colour; white details become holes through
        // which the background shows, so they read on any fill in either
        // scheme; grey edges lie between. The colour's own alpha scales the whole.
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const Shares share = shares(line[x]);
                // A share of 0.4 under a colour of alpha 0.5 gives a coverage of 0.2, stored as
                // alpha 51. The colour channels are written unscaled because the image is not
                // premultiplied.
                const qreal coverage = std::min(1.0, share.first + share.second) * color.alphaF();
                line[x] = qRgba(color.red(), color.green(), color.blue(), int(std::lround(coverage * 255)));
            }
        }
        return image;
    });
}

// Works like tinted, but gives each layer its own colour: primary replaces black and secondary
// replaces red.
QPixmap palette(const QString &symbol, qreal side, const QColor &primary, const QColor &secondary, qreal devicePixelRatio)
{
    if (!contains(symbol) || side <= 0)
        return {};
    const int pixels = pixelsOf(side, devicePixelRatio);
    // The prefix differs from the one in tinted, so entries with one and two colours can't be
    // confused.
    const QString key = QStringLiteral("symbol2:%1:%2:%3:%4")
                            .arg(symbol, QString::number(pixels), QString::number(primary.rgba(), 16),
                                 QString::number(secondary.rgba(), 16));
    return cachedOrMade(key, devicePixelRatio, [&] {
        QImage image = rendered(symbol, pixels);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const Shares share = shares(line[x]);
                // Each layer is weighted by its colour's own alpha, so a fully transparent
                // secondary removes the red parts and leaves the black ones as they are.
                const qreal first = share.first * primary.alphaF();
                const qreal second = share.second * secondary.alphaF();
                const qreal alpha = std::min(1.0, first + second);
                // Leaves before mix, which would otherwise divide by a sum of zero where the
                // drawing is empty or white.
                if (alpha <= 0) {
                    line[x] = qRgba(0, 0, 0, 0);
                    continue;
                }
                // A weighted mean of the two colours: with weights 0.6 and 0.2, channels of 200
                // and 100 give (120 + 20) / 0.8 = 175, and the pixel's alpha becomes 0.8 * 255 =
                // 204. Dividing by the sum keeps faint edges from turning dark.
                const auto mix = [&](int a, int b) { return int(std::lround((a * first + b * second) / (first + second))); };
                line[x] = qRgba(mix(primary.red(), secondary.red()), mix(primary.green(), secondary.green()),
                                mix(primary.blue(), secondary.blue()), int(std::lround(alpha * 255)));
            }
        }
        return image;
    });
}

bool hasSecondLayer(const QString &symbol)
{
    if (!contains(symbol))
        return false;
    // Answers are kept for the life of the process, since the drawings don't change. The table has
    // no lock, so calls must stay on one thread.
    static QHash<QString, bool> known;
    const auto found = known.constFind(symbol);
    if (found != known.constEnd())
        return *found;
    // A small rendering is enough to find the second layer, as no colours are applied and the
    // image is thrown away.
    const QImage image = rendered(symbol, 48);
    bool second = false;
    for (int y = 0; y < image.height() && !second; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        // One pixel with more than half its share in the second layer settles it and ends both
        // loops. Fainter traces don't count: an opaque pixel with red 100 and no green has a share
        // of only 0.39.
        for (int x = 0; x < image.width() && !second; ++x)
            second = shares(line[x]).second > 0.5;
    }
    known.insert(symbol, second);
    return second;
}

} // namespace SymbolIcons
