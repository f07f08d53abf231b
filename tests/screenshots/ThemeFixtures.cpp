// The theme's colours and the day texts, as a reviewer checks them: every
// named colour as a swatch on the window background, and the header texts of
// days near and far in the interface language.
#include "ViewCatalogue.h"

#include "Presentation/DayTitle.h"
#include "Presentation/MeetingCount.h"
#include "Presentation/Theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>

namespace {
// One swatch: a rounded square of the colour and its name.
class Swatch final : public QWidget {
public:
    // Stores the theme role and not a resolved colour. Each paint asks the theme again, so a
    // repaint follows a change of appearance.
    Swatch(Theme::Color color, const QString &name) : m_color(color), m_name(name)
    {
        // The name is painted and not held in a label, so assistive tools would otherwise have no
        // text for this widget.
        setAccessibleName(name);
        setFixedSize(150, 26);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The outline keeps a swatch visible when its colour is close to the window background.
        painter.setPen(QPen(Theme::shared().color(Theme::Color::separator), 1));
        painter.setBrush(Theme::shared().color(m_color));
        // The half-pixel offset puts the 1-pixel outline on whole pixels. The square runs from 3.5
        // to 22.5, so its middle is at 13, half of the height of 26.
        painter.drawRoundedRect(QRectF(0.5, 3.5, 19, 19), 5, 5);
        painter.setPen(Theme::shared().color(Theme::Color::label));
        painter.setFont(Theme::font(12));
        // Text starts at 28, which leaves 8 pixels after the square's outer edge at 20. With the
        // fixed width of 150 the name has 122 pixels.
        painter.drawText(QRectF(28, 0, width() - 28, height()), Qt::AlignLeft | Qt::AlignVCenter, m_name);
    }

private:
    Theme::Color m_color;
    QString m_name;
};

// Strong gives the 15-point-step bold title in the main label colour, otherwise size 12 in the
// secondary one. Unlike in Swatch, the colour is resolved once, when the label is built.
QLabel *label(const QString &text, bool strong = false)
{
    auto *label = new QLabel(text);
    label->setFont(Theme::font(strong ? 15 : 12, strong ? QFont::Bold : QFont::Normal));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     Theme::shared().color(strong ? Theme::Color::label : Theme::Color::secondaryLabel));
    label->setPalette(palette);
    return label;
}
} // namespace

void addTheme(QList<ViewCatalogue::Family> &families)
{
    ViewCatalogue::Family theme{QStringLiteral("theme"), {}};
    theme.views = {
        {QStringLiteral("colours"),
         [] {
             // The list is written by hand, so a colour added to the theme needs a line here
             // before it shows up on the sheet.
             const std::pair<Theme::Color, const char *> colours[] = {
                 {Theme::Color::red, "red"},
                 {Theme::Color::orange, "orange"},
                 {Theme::Color::yellow, "yellow"},
                 {Theme::Color::green, "green"},
                 {Theme::Color::blue, "blue"},
                 {Theme::Color::purple, "purple"},
                 {Theme::Color::pink, "pink"},
                 {Theme::Color::teal, "teal"},
                 {Theme::Color::indigo, "indigo"},
                 {Theme::Color::brown, "brown"},
                 {Theme::Color::gray, "gray"},
                 {Theme::Color::label, "label"},
                 {Theme::Color::secondaryLabel, "secondaryLabel"},
                 {Theme::Color::tertiaryLabel, "tertiaryLabel"},
                 {Theme::Color::separator, "separator"},
                 {Theme::Color::controlBackground, "controlBackground"},
                 {Theme::Color::accent, "accent"},
             };
             auto *grid = new QWidget;
             auto *layout = new QGridLayout(grid);
             layout->setContentsMargins(0, 0, 0, 0);
             int i = 0;
             for (const auto &[color, name] : colours) {
                 // Three swatches to a row, filled left to right. The 17th, with i = 16, lands in
                 // row 5, column 1.
                 layout->addWidget(new Swatch(color, QString::fromLatin1(name)), i / 3, i % 3);
                 ++i;
             }
             return grid;
         }},
        {QStringLiteral("day-texts"),
         [] {
             // A Wednesday, so near days show weekdays on both sides.
             const QDate today(2026, 3, 4);
             auto *grid = new QWidget;
             auto *layout = new QGridLayout(grid);
             layout->setContentsMargins(0, 0, 0, 0);
             layout->setHorizontalSpacing(16);
             int row = 0;
             // Both directions are covered, near and far. From 4 March, -8 gives 24 February and 9
             // gives 13 March, both more than a week away and one in another month.
             for (int offset : {-8, -1, 0, 1, 3, 9}) {
                 const QDate day = today.addDays(offset);
                 // The offset and the date describe the same day, so the date is derived from the
                 // offset and both are passed together.
                 const auto title = DayTitle::make(offset, day);
                 layout->addWidget(label(title.title, true), row, 0);
                 layout->addWidget(label(title.subtitle), row, 1);
                 layout->addWidget(label(DayTitle::noMeetings(offset, day)), row, 2);
                 // The offset doubles as a sample meeting count, with negatives replaced by 1. The
                 // rows show 1, 1, 0, 1, 3 and 9, which covers none, one and several.
                 layout->addWidget(label(MeetingCount::label(offset < 0 ? 1 : offset)), row, 3);
                 ++row;
             }
             return grid;
         }},
    };
    families.append(theme);
}
