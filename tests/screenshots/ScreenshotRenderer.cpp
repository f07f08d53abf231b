#include "ScreenshotRenderer.h"

#include "Views/Shared/ApplicationLook.h"

#include <QApplication>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace ScreenshotRenderer {

namespace {
// Paints the window background of the current scheme behind its view.
class Stage final : public QWidget {
public:
    Stage() { setAttribute(Qt::WA_DontShowOnScreen); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::shared().color(Theme::Color::windowBackground));
    }
};
} // namespace

QString Variant::name() const
{
    return QStringLiteral("%1-%2-%3x")
        .arg(ViewCatalogue::languageCode(language), scheme == Theme::Scheme::dark ? QStringLiteral("dark") : QStringLiteral("light"))
        .arg(scale);
}

QList<Variant> variants()
{
    QList<Variant> list;
    for (qreal scale : {1.0, 2.0})
        for (auto language : {ViewCatalogue::Language::english, ViewCatalogue::Language::korean})
            for (auto scheme : {Theme::Scheme::light, Theme::Scheme::dark})
                list.append({language, scheme, scale});
    return list;
}

QWidget *stage(const ViewCatalogue::View &view)
{
    auto *stage = new Stage;
    auto *layout = new QVBoxLayout(stage);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    QWidget *widget = view.make();
    if (view.width)
        widget->setFixedWidth(*view.width);
    layout->addWidget(widget, 0, Qt::AlignLeft | Qt::AlignTop);
    stage->ensurePolished();
    layout->activate();
    stage->adjustSize();
    // Widgets inside a stage that is never shown still count as visible to
    // their children once the stage is "shown" off screen.
    stage->show();
    layout->activate();
    // A view that shows or hides a part when it learns its width (a header
    // dropping a label on a narrow card) asks for a new layout by a posted
    // event; the app runs it before the next paint, so the picture does too.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        layout->activate();
    }
    return stage;
}

QImage render(const ViewCatalogue::View &view, const Variant &variant)
{
    ViewCatalogue::setLanguage(variant.language);
    Theme::shared().setScheme(variant.scheme);
    ApplicationLook::apply();
    std::unique_ptr<QWidget> holder(stage(view));
    const QSize size = holder->size();
    QImage image(QSize(int(std::ceil(size.width() * variant.scale)), int(std::ceil(size.height() * variant.scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(variant.scale);
    image.fill(Qt::transparent);
    holder->render(&image);
    return image;
}

QImage contactSheet(const QString &title, const QList<std::pair<QString, QList<std::pair<QString, QImage>>>> &rows)
{
    const int gap = 16;
    const int labelHeight = 18;
    QFont labelFont = QApplication::font();
    labelFont.setPixelSize(12);
    QFont titleFont = labelFont;
    titleFont.setPixelSize(16);
    titleFont.setBold(true);

    // Layout: one row per view, its variants side by side, each with its label above.
    int width = gap;
    int height = gap + 24;
    for (const auto &[rowName, cells] : rows) {
        int rowWidth = gap;
        int rowHeight = 0;
        for (const auto &[label, image] : cells) {
            rowWidth += std::max(image.width(), 90) + gap;
            rowHeight = std::max(rowHeight, image.height());
        }
        width = std::max(width, rowWidth);
        height += labelHeight * 2 + rowHeight + gap;
    }
    QImage sheet(width, height, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(128, 128, 132));
    QPainter painter(&sheet);
    painter.setPen(Qt::white);
    painter.setFont(titleFont);
    painter.drawText(QRect(gap, 4, width - 2 * gap, 24), Qt::AlignLeft | Qt::AlignVCenter, title);
    int y = gap + 24;
    for (const auto &[rowName, cells] : rows) {
        painter.setFont(titleFont);
        painter.drawText(QRect(gap, y, width - gap, labelHeight), Qt::AlignLeft | Qt::AlignVCenter, rowName);
        y += labelHeight;
        int x = gap;
        int rowHeight = 0;
        painter.setFont(labelFont);
        for (const auto &[label, image] : cells) {
            painter.drawText(QRect(x, y, std::max(image.width(), 90), labelHeight), Qt::AlignLeft | Qt::AlignVCenter, label);
            QImage pixels = image;
            pixels.setDevicePixelRatio(1.0); // one image pixel per sheet pixel
            painter.drawImage(QPoint(x, y + labelHeight), pixels);
            x += std::max(image.width(), 90) + gap;
            rowHeight = std::max(rowHeight, image.height());
        }
        y += labelHeight + rowHeight + gap;
    }
    return sheet;
}

} // namespace ScreenshotRenderer
