// Walks every view of the screenshot catalogue in both languages: every
// button and every informative image has an accessible name, and no text is
// given less room than it asks for.
#include "ScreenshotRenderer.h"
#include "ViewCatalogue.h"

#include "Views/Shared/AvatarStack.h"
#include "Views/Shared/HostBadge.h"
#include "Views/Shared/KavriMark.h"
#include "Views/Shared/ProviderBadge.h"
#include "Views/Shared/StatusPill.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

namespace {
struct Walk {
    ViewCatalogue::Language language;
    QString family;
    ViewCatalogue::View view;
};

std::vector<Walk> everyViewInBothLanguages()
{
    std::vector<Walk> walks;
    for (auto language : {ViewCatalogue::Language::english, ViewCatalogue::Language::korean})
        for (const auto &family : ViewCatalogue::families())
            for (const auto &view : family.views)
                walks.push_back({language, family.name, view});
    return walks;
}

QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Images that carry meaning; a provider badge of a service without a brand
// colour is a bare decoration beside its text.
bool isInformativeImage(QWidget *widget)
{
    if (auto *badge = qobject_cast<ProviderBadge *>(widget))
        return badge->provider() != MeetingProvider::other;
    return qobject_cast<KavriMark *>(widget) || qobject_cast<AvatarStack *>(widget) || qobject_cast<HostBadge *>(widget)
        || qobject_cast<StatusPill *>(widget);
}

class ViewCatalogueWalk : public ::testing::Test {
protected:
    void TearDown() override { ViewCatalogue::setLanguage(ViewCatalogue::Language::english); }
};
} // namespace

TEST_F(ViewCatalogueWalk, EveryButtonAndImageHasAnAccessibleName)
{
    for (const auto &walk : everyViewInBothLanguages()) {
        ViewCatalogue::setLanguage(walk.language);
        std::unique_ptr<QWidget> stage(ScreenshotRenderer::stage(walk.view));
        for (QWidget *widget : stage->findChildren<QWidget *>()) {
            if (!qobject_cast<QAbstractButton *>(widget) && !isInformativeImage(widget))
                continue;
            EXPECT_FALSE(accessibleName(widget).trimmed().isEmpty())
                << qPrintable(walk.family) << "/" << qPrintable(walk.view.name) << " ("
                << qPrintable(ViewCatalogue::languageCode(walk.language)) << "): " << widget->metaObject()->className()
                << " has no accessible name";
        }
    }
}

TEST_F(ViewCatalogueWalk, NoTextGetsLessRoomThanItsSizeHint)
{
    for (const auto &walk : everyViewInBothLanguages()) {
        ViewCatalogue::setLanguage(walk.language);
        std::unique_ptr<QWidget> stage(ScreenshotRenderer::stage(walk.view));
        for (QWidget *widget : stage->findChildren<QWidget *>()) {
            if (!widget->isVisible() || widget->layout())
                continue; // containers: their children are checked
            const QString where = QStringLiteral("%1/%2 (%3): %4 \"%5\"")
                                      .arg(walk.family, walk.view.name, ViewCatalogue::languageCode(walk.language),
                                           QString::fromLatin1(widget->metaObject()->className()), accessibleName(widget));
            // A widget that can shorten its text (with an ellipsis) needs at
            // least its minimum; any other needs its whole size hint.
            const QSize needed = widget->minimumSizeHint().isValid() && widget->minimumSizeHint() != widget->sizeHint()
                ? widget->minimumSizeHint()
                : widget->sizeHint();
            EXPECT_GE(widget->width(), needed.width()) << qPrintable(where);
            EXPECT_GE(widget->height(), needed.height()) << qPrintable(where);
            if (auto *label = qobject_cast<QLabel *>(widget)) {
                // A wrapping label needs the height of its lines at its width;
                // its width hint is only a preferred shape.
                if (label->wordWrap())
                    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << qPrintable(where);
                else
                    EXPECT_GE(label->width(), label->sizeHint().width()) << qPrintable(where);
            }
        }
    }
}
