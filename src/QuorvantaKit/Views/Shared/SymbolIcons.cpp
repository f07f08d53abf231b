#include "Views/Shared/SymbolIcons.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>

namespace {
// Symbol → freedesktop icon name ("" where no theme icon means the same).
const QHash<QString, QString> &table()
{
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

QIcon icon(const QString &symbol)
{
    if (!contains(symbol))
        return {};
    const QIcon bundled(resourcePath(symbol));
    const QString name = themeName(symbol);
    return name.isEmpty() ? bundled : QIcon::fromTheme(name, bundled);
}

QString themeName(const QString &symbol)
{
    return table().value(symbol);
}

QStringList symbols()
{
    QStringList list = table().keys();
    list.sort();
    return list;
}

bool contains(const QString &symbol)
{
    return table().contains(symbol);
}

QString resourcePath(const QString &symbol)
{
    return contains(symbol) ? QStringLiteral(":/icons/%1.svg").arg(symbol) : QString();
}

QPixmap tinted(const QString &symbol, qreal side, const QColor &color, qreal devicePixelRatio)
{
    if (!contains(symbol) || side <= 0)
        return {};
    const int pixels = std::max(1, int(std::lround(side * devicePixelRatio)));
    const QString key = QStringLiteral("symbol:%1:%2:%3").arg(symbol).arg(pixels).arg(color.rgba(), 8, 16, QLatin1Char('0'));
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        cached.setDevicePixelRatio(devicePixelRatio);
        return cached;
    }
    QImage image(pixels, pixels, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QSvgRenderer renderer(resourcePath(symbol));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    }
    // Black becomes the colour; white details become holes through which
    // the background shows, so they read on any fill in either scheme; grey
    // edges lie between. The colour's own alpha scales the whole.
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const qreal coverage = qAlpha(pixel) / 255.0 * (1.0 - qGray(pixel) / 255.0) * color.alphaF();
            line[x] = qRgba(color.red(), color.green(), color.blue(), int(std::lround(coverage * 255)));
        }
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(key, pixmap);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace SymbolIcons
