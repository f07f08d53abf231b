// The look the app gives Qt's own controls: tooltips in the theme's scheme,
// push buttons with room around their titles.
#include "Presentation/AppPalette.h"
#include "Presentation/Theme.h"
#include "Views/Shared/ApplicationLook.h"

#include <QApplication>
#include <QPushButton>
#include <QStyle>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

TEST(ApplicationLook, TooltipsFollowTheSchemeAndButtonsGetRoomAroundTheirTitles)
{
    const QString style = QApplication::style()->name();
    const QPalette palette = QApplication::palette();
    const QPalette tips = QToolTip::palette();
    const Theme::Scheme scheme = Theme::shared().scheme();

    for (const Theme::Scheme each : {Theme::Scheme::dark, Theme::Scheme::light}) {
        Theme::shared().setScheme(each);
        ApplicationLook::apply();
        const QPalette expected = AppPalette::make(each);
        EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), expected.color(QPalette::ToolTipBase));
        EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipText), expected.color(QPalette::ToolTipText));
    }

    for (const char *title : {"Quit Quorvanta", "Show Today's Briefing", "Open in Slack"}) {
        QPushButton button(QString::fromUtf8(title));
        const int text = button.fontMetrics().horizontalAdvance(button.text());
        // At least 12 pixels each side of the title.
        EXPECT_GE(button.sizeHint().width() - text, 2 * 12) << title;
    }
    // Applying again does not wrap the style twice.
    const int once = QPushButton(QStringLiteral("Open in Slack")).sizeHint().width();
    ApplicationLook::apply();
    EXPECT_EQ(QPushButton(QStringLiteral("Open in Slack")).sizeHint().width(), once);

    Theme::shared().setScheme(scheme);
    QApplication::setStyle(style);
    QApplication::setPalette(palette);
    QToolTip::setPalette(tips);
}

} // namespace
