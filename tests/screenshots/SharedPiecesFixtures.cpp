// The shared pieces every view is made of, in their states.
#include "ViewCatalogue.h"

#include "Models/Attendee.h"
#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Views/Shared/AvatarStack.h"
#include "Views/Shared/CopyButton.h"
#include "Views/Shared/DayNavigator.h"
#include "Views/Shared/DisclosureHeader.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/HostBadge.h"
#include "Views/Shared/IconButton.h"
#include "Views/Shared/JoinButton.h"
#include "Views/Shared/KavriMark.h"
#include "Views/Shared/PillButton.h"
#include "Views/Shared/ProviderBadge.h"
#include "Views/Shared/SectionLabel.h"
#include "Views/Shared/StatusPill.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QTimeZone>
#include <QVBoxLayout>

using ViewCatalogue::hovered;
using ViewCatalogue::text;

namespace {
// Widgets side by side (a row) or one under the other (a column).
QWidget *lineUp(QBoxLayout *layout, std::initializer_list<QWidget *> widgets, int spacing)
{
    // The holder takes the layout, and the layout gives it each widget as a child. Deleting the
    // holder therefore frees the whole line, nested rows included.
    auto *holder = new QWidget;
    holder->setLayout(layout);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // In a row each widget keeps its own height and is centred vertically. In a column the empty
    // alignment lets a widget fill the full width.
    for (QWidget *widget : widgets)
        layout->addWidget(widget, 0, layout->direction() == QBoxLayout::LeftToRight ? Qt::AlignVCenter : Qt::Alignment());
    // The stretch takes the spare width, so a row's widgets stay packed at the left. A column gets
    // none.
    if (layout->direction() == QBoxLayout::LeftToRight)
        layout->addStretch();
    return holder;
}

// Returns a plain widget, so rows can be nested in column() to form a small sheet. Pass freshly
// created, parentless widgets: the line becomes their owner.
QWidget *row(std::initializer_list<QWidget *> widgets, int spacing = 12)
{
    return lineUp(new QHBoxLayout, widgets, spacing);
}

QWidget *column(std::initializer_list<QWidget *> widgets, int spacing = 8)
{
    return lineUp(new QVBoxLayout, widgets, spacing);
}

// A null name leaves the attendee's name unset, which gives someone known by address alone. The
// text is read as UTF-8, so Korean names can be written directly.
Attendee attendee(const char *name, const char *email)
{
    Attendee a;
    // Only the name passes through outside(). The address is stored as given, even when a hostile
    // image path is set.
    if (name)
        a.name = ViewCatalogue::outside(QString::fromUtf8(name));
    a.email = QString::fromUtf8(email);
    return a;
}

// Five people chosen for variety: Latin names, a Korean name and one without a name. The list is
// rebuilt on each call, so names pick up the hostile image setting of that moment.
QList<Attendee> team()
{
    return {attendee("Mina Park", "mina@example.com"), attendee("Jordan Reyes", "jordan@example.com"),
            attendee("김서연", "seoyeon@example.kr"), attendee(nullptr, "ops@example.com"),
            attendee("Alex Chen", "alex@example.com")};
}

// A fixed UTC time. The status pills receive both this start and a moment counted back from it, so
// these scenes don't have to read the clock.
const QDateTime start(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());
} // namespace

// The view functions capture nothing and call text() and Theme when they run. Language and colours
// are thus those in force when a view is built, not when the families are registered.
void addSharedPieces(QList<ViewCatalogue::Family> &families)
{
    ViewCatalogue::Family buttons{QStringLiteral("buttons"), {}};
    buttons.views = {
        {QStringLiteral("icon-buttons"),
         [] {
             // Resting and hovered buttons stand side by side, because hovered() is applied to
             // single widgets and not to the row. The two join buttons differ in meeting host as
             // well as in hover state.
             return row({new IconButton(u"arrow.clockwise"_symbol, text("Refresh", "새로 고침"), 26),
                         hovered(new IconButton(u"gearshape"_symbol, text("Settings", "설정"), 26)),
                         new IconButton(u"kavri"_symbol, text("Ask", "질문"), 24),
                         new CopyButton([] { return QStringLiteral("note"); }, 24),
                         new JoinButton(QUrl(QStringLiteral("https://zoom.us/j/123")), 24),
                         hovered(new JoinButton(QUrl(QStringLiteral("https://meet.example.org/x")), 24))});
         }},
        {QStringLiteral("pill-buttons"),
         [] {
             const QColor green = Theme::shared().color(Theme::Color::green);
             const QColor blue = Theme::shared().color(Theme::Color::blue);
             // The first row holds filled pills that are given a meeting provider. The second
             // holds pills without one, in filled and subtle style.
             return column({row({new PillButton(text("Join", "참여"), u"video.fill"_symbol, PillButton::Style::filled(green),
                                                MeetingProvider::googleMeet),
                                 hovered(new PillButton(text("Join", "참여"), u"video.fill"_symbol,
                                                        PillButton::Style::filled(blue), MeetingProvider::zoom)),
                                 new PillButton(text("Join", "참여"), u"video.fill"_symbol, PillButton::Style::filled(blue),
                                                MeetingProvider::other)}),
                            row({new PillButton(text("Generate prep note", "준비 노트 만들기"), u"kavri"_symbol,
                                                PillButton::Style::filled(Theme::shared().color(Theme::Color::indigo))),
                                 new PillButton(text("AI Settings", "AI 설정"), u"gearshape"_symbol, PillButton::Style::subtle()),
                                 hovered(new PillButton(text("Retry", "다시 시도"), u"arrow.clockwise"_symbol,
                                                        PillButton::Style::subtle()))})});
         }},
    };
    families.append(buttons);

    ViewCatalogue::Family badges{QStringLiteral("badges"), {}};
    badges.views = {
        {QStringLiteral("provider-badges"),
         [] {
             // These two rows are built by hand because the loop below fills both at once, which
             // row() can't do with its fixed list. column() takes ownership of them at the end.
             auto *plain = new QWidget;
             auto *plainRow = new QHBoxLayout(plain);
             auto *invertedHolder = new QWidget;
             auto *invertedRow = new QHBoxLayout(invertedHolder);
             // Zero margins keep both rows flush at the left, so the badges of one provider line
             // up above each other.
             for (auto *layout : {plainRow, invertedRow}) {
                 layout->setContentsMargins(0, 0, 0, 0);
                 layout->setSpacing(10);
             }
             // Walking allCases() means a provider added there appears in both rows without a
             // change here.
             for (MeetingProvider provider : MeetingProvider::allCases()) {
                 plainRow->addWidget(new ProviderBadge(provider, 16));
                 auto *pill = new QWidget;
                 // The same provider at the same size as in the plain row, with the extra argument
                 // true for the inverted form.
                 invertedRow->addWidget(new ProviderBadge(provider, 16, true));
                 delete pill;
             }
             // One badge at 32, twice the size of the others, shows how the drawing scales. It
             // goes in the plain row after the loop, so it doesn't disturb the pairing of the two
             // rows.
             plainRow->addWidget(new ProviderBadge(MeetingProvider::zoom, 32));
             plainRow->addStretch();
             invertedRow->addStretch();
             return column({plain, invertedHolder});
         }},
        {QStringLiteral("avatars"),
         [] {
             QList<Attendee> withPhoto = team();
             // The same five people are shown with 3, 5 and 1 as the second argument. In the
             // second row mid(2) drops the first two, leaving three people for a value of 3: the
             // Korean name, the address-only attendee and Alex Chen.
             return column({row({new AvatarStack(team(), 3, 20), new AvatarStack(team(), 5, 18), new AvatarStack(team(), 1, 28)}),
                            row({new AvatarStack(withPhoto.mid(2), 3, 24)})});
         }},
        {QStringLiteral("host-and-status"),
         [] {
             // The pills get moments 300 s, 90 s, 61 min and 30 s before the start. 90 s and 30 s
             // fall between whole minutes and 61 min lies just past the hour, so the rounding and
             // the unit change can be checked.
             return column({row({new HostBadge(true), new HostBadge(false)}),
                            row({new StatusPill(start, start.addSecs(-300), true), new StatusPill(start, start.addSecs(-90), false),
                                 new StatusPill(start, start.addSecs(-61 * 60), false),
                                 new StatusPill(start, start.addSecs(-30), false)})});
         }},
        {QStringLiteral("section-labels"),
         [] {
             // Counts of 3 and 0, and a label with no count given, so zero can be compared with
             // absent.
             return column({new SectionLabel(text("Later today", "오늘 남은 일정"), 3),
                            new SectionLabel(text("Earlier", "지난 회의"), 0), new SectionLabel(text("Sources", "출처"))});
         }},
        {QStringLiteral("ai-mark"),
         [] {
             auto *big = new KavriMark(true);
             // The marks have their size fixed here so that the row's layout can't stretch or
             // shrink them.
             big->setFixedSize(48, 48);
             auto *tinted = new KavriMark(true);
             tinted->setFixedSize(32, 32);
             tinted->setColor(Theme::shared().color(Theme::Color::indigo));
             // The same symbol from 8 up to 20, then as the larger marks, to compare how it reads
             // at small sizes.
             return row({new Glyph(u"kavri"_symbol, 8), new Glyph(u"kavri"_symbol, 9), new Glyph(u"kavri"_symbol, 12),
                         new Glyph(u"kavri"_symbol, 20), tinted, big});
         }},
    };
    families.append(badges);

    ViewCatalogue::Family header{QStringLiteral("day-header"), {}};
    // The two disclosure views give a third value, 320, after their function. The navigator leaves
    // it at its default.
    header.views = {
        {QStringLiteral("day-navigator"),
         [] {
             // Offsets for today, a later day and an earlier day. The second argument is false
             // only for the earlier one.
             return row({new DayNavigator(0, true, {}, {}), new DayNavigator(2, true, {}, {}),
                         new DayNavigator(-1, false, {}, {})});
         }},
        {QStringLiteral("disclosure-collapsed"),
         [] {
             // The count of 5 matches the size of team(), while the stack is given 4, one fewer
             // than the people present.
             return new DisclosureHeader(text("People", "참석자"), 5, false, {}, new AvatarStack(team(), 4, 18));
         },
         320},
        {QStringLiteral("disclosure-expanded"),
         [] {
             // A hovered, expanded header with a count of 0 and no avatars, above a collapsed one
             // whose long title competes with a count and an avatar stack for the width.
             return column({hovered(new DisclosureHeader(text("Sources", "출처"), 0, true, {})),
                            new DisclosureHeader(text("A very long section title that has to give way", "자리를 양보해야 하는 아주 긴 섹션 제목입니다"),
                                                 12, false, {}, new AvatarStack(team(), 3, 18))});
         },
         320},
    };
    families.append(header);
}
