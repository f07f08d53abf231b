#pragma once

#include "Platform/NotificationImage.h"

#include <QString>
#include <QStringList>

#include <functional>

// The icon a notification carries, one that the server can show: the app's
// icon by name where the desktop's icon theme has it (the package installs
// it under hicolor), else the app's own picture in the notification itself
// (a bundle's or a build's icons are in no folder a server searches, and a
// name it cannot find draws as a broken image). Neither when there is no
// picture to send either: the server then shows its own default.
struct NotificationIcon {
    // The `app_icon` argument: a name the theme has, or empty.
    QString name;
    // The "image-data" hint, sent when it is not null.
    NotificationImage image;

    // The icon for the app's icon `name`, looked up in `dataDirs` (each a
    // folder that holds icons/), else the picture `image` makes.
    static NotificationIcon choose(const QString &name, const QStringList &dataDirs, const std::function<QImage()> &image);

    // Whether the icon theme in `dataDirs` has an icon of that name: an image
    // file of it in the hicolor theme, at any size, or in pixmaps/.
    static bool themeHas(const QString &name, const QStringList &dataDirs);

    // $XDG_DATA_HOME, then $XDG_DATA_DIRS, with the standard defaults.
    static QStringList standardDataDirs();

    // The side of the picture sent: large enough for a server's biggest
    // notification icon on a screen of twice the pixels.
    static constexpr int imageSide = 96;
};
