// The move banner: its message per location, the move and its failure text.
#include "Distribution/AppMover.h"
#include "Presentation/AppMoveBannerContent.h"
#include "Views/Popover/AppMoveBanner.h"
#include "Views/Shared/PillButton.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using Location = AppMover::Location;

TEST(AppMoveBanner, TellsWhereTheAppRunsFrom)
{
    EXPECT_EQ(AppMoveBanner(Location::translocated).message(),
              QStringLiteral("Quorvanta is running from a temporary location, so it can't update itself or start at login."));
    EXPECT_EQ(AppMoveBanner(Location::diskImage).message(),
              QStringLiteral("Quorvanta is running from removable or read-only media, so it can't update itself or start at login."));
    // The message wraps instead of being cut.
    AppMoveBanner banner(Location::diskImage);
    EXPECT_GT(banner.heightForWidth(240), banner.heightForWidth(900));
    EXPECT_TRUE(AppMoveBannerContent::shows(Location::translocated));
    EXPECT_FALSE(AppMoveBannerContent::shows(Location::installed));
    EXPECT_FALSE(AppMoveBannerContent::shows(Location::elsewhere));
}

TEST(AppMoveBanner, ShowsWhyAMoveFailedAndClearsItOnTheNextTry)
{
    int attempts = 0;
    bool sawMoving = false;
    bool sawCleared = false;
    AppMoveBanner *self = nullptr;
    AppMoveBanner banner(Location::diskImage, [&] {
        ++attempts;
        sawMoving = self->isMoving() && !self->moveButton()->isEnabled();
        sawCleared = !self->failure().has_value();
        throw AppMover::MoveError();
    });
    self = &banner;
    banner.resize(360, banner.heightForWidth(360));
    banner.show();
    const int heightBefore = banner.heightForWidth(360);

    QTest::mouseClick(banner.moveButton(), Qt::LeftButton);
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(sawMoving);
    const QString expected = QStringLiteral("Couldn't move Quorvanta: No install folder Quorvanta can write to.");
    EXPECT_EQ(banner.failure(), expected);
    // The reason takes room of its own under the button and is read out with the banner.
    EXPECT_GT(banner.heightForWidth(360), heightBefore);
    EXPECT_EQ(banner.accessibleDescription(), expected);
    EXPECT_FALSE(banner.isMoving());
    EXPECT_TRUE(banner.moveButton()->isEnabled());

    // The keyboard presses it too; the old text is gone while the new attempt runs.
    banner.moveButton()->setFocus();
    QTest::keyClick(banner.moveButton(), Qt::Key_Space);
    EXPECT_EQ(attempts, 2);
    EXPECT_TRUE(sawCleared);
    EXPECT_EQ(banner.failure(), expected);
}

TEST(AppMoveBanner, ASuccessfulMoveLeavesNoFailureText)
{
    AppMoveBanner banner(Location::translocated, [] {});
    banner.show();
    QTest::mouseClick(banner.moveButton(), Qt::LeftButton);
    EXPECT_FALSE(banner.failure().has_value());
    EXPECT_TRUE(banner.accessibleDescription().isEmpty());
}

} // namespace
