// A bare tray app: an application object and one tray item with one icon,
// nothing else. The benchmarks of the app's start and rest run it beside the
// app, in the same run, as the floor any tray app stands on.

#include "Platform/StatusNotifierItem.h"

#include <QApplication>
#include <QDBusConnection>
#include <QImage>
#include <QPainter>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QImage icon(22, 22, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    {
        QPainter painter(&icon);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(QRectF(3, 3, 16, 16));
    }

    StatusNotifierItem item(QDBusConnection::sessionBus(), QStringLiteral("bare-tray"));
    item.setIcon(QStringLiteral("appointment-soon"), {icon}, QString());
    item.setTitle(QStringLiteral("Bare tray app"));
    if (!item.publish())
        return 1;
    return app.exec();
}
