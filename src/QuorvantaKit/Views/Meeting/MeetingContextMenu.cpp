/*
 * Turns a context-menu request on a target widget into a freshly built QMenu. open() asks the
 * meeting function for the current meeting, menu() builds the actions, and each action keeps its
 * own copy of the meeting and services, so an open menu goes on acting on the meeting it was built
 * for. Only the latest menu is tracked, in m_lastMenu.
 */
#include "Views/Meeting/MeetingContextMenu.h"

#include "Presentation/MeetingClipboard.h"
#include "Presentation/MeetingMenuContent.h"
#include "Support/Log.h"

#include <QMenu>
#include <QWidget>

// value(0) gives null for an empty list, so the attachment then has no parent.
MeetingContextMenu::MeetingContextMenu(const QList<QWidget *> &targets, std::function<Meeting()> meeting,
                                       MeetingServices services)
    : QObject(targets.value(0)), m_meeting(std::move(meeting)), m_services(services.resolved())
{
    for (QWidget *target : targets) {
        target->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(target, &QWidget::customContextMenuRequested, this,
                [this, target](const QPoint &pos) { open(target, pos); });
    }
}

MeetingContextMenu *MeetingContextMenu::attach(const QList<QWidget *> &targets, std::function<Meeting()> meeting,
                                               MeetingServices services)
{
    return new MeetingContextMenu(targets, std::move(meeting), std::move(services));
}

QMenu *MeetingContextMenu::menu(const Meeting &meeting, const MeetingServices &given, QWidget *parent)
{
    // Resolved here as well, since this static method can be called without an attachment;
    // resolved() fills in whatever the caller left empty.
    const MeetingServices services = given.resolved();
    auto *menu = new QMenu(parent);
    menu->setAccessibleName(meeting.title);
    for (const auto item : MeetingMenuContent::items(meeting)) {
        QAction *action = menu->addAction(MeetingMenuContent::title(item));
        switch (item) {
        case MeetingMenuContent::Item::copyJoinLink:
            QObject::connect(action, &QAction::triggered, menu,
                             [meeting, services] { MeetingClipboard::copyJoinLink(meeting, services.clipboard); });
            break;
        case MeetingMenuContent::Item::copyLocation:
            QObject::connect(action, &QAction::triggered, menu,
                             [meeting, services] { MeetingClipboard::copyLocation(meeting, services.clipboard); });
            break;
        case MeetingMenuContent::Item::openInCalendar:
            QObject::connect(action, &QAction::triggered, menu, [meeting, services] {
                // Logged before opening, so the entry is there even when the browser refuses.
                Log::shared().write(Log::Level::info, Log::Category::ui, QStringLiteral("meeting.calendar_opened"),
                                    std::nullopt, {{QStringLiteral("meeting"), Log::ref(meeting.id)}});
                // Relies on MeetingMenuContent::items() offering this item only for a meeting that
                // has an htmlLink; the optional is not checked here.
                services.openLink(*meeting.htmlLink);
            });
            break;
        }
    }
    return menu;
}

void MeetingContextMenu::open(QWidget *target, const QPoint &pos)
{
    // A menu without items is never popped up, so it never closes and WA_DeleteOnClose never
    // removes it; the next request does.
    if (m_lastMenu)
        m_lastMenu->deleteLater();
    m_lastMenu = menu(m_meeting(), m_services, target);
    m_lastMenu->setAttribute(Qt::WA_DeleteOnClose);
    // The old menu is destroyed after the new one is stored. With A waiting for deletion and B in
    // m_lastMenu, the end of A must not clear B, hence the comparison.
    connect(m_lastMenu, &QObject::destroyed, this, [this, menu = m_lastMenu] {
        if (m_lastMenu == menu)
            m_lastMenu = nullptr;
    });
    // Emitted before the emptiness test, so a listener can still add actions, and it is emitted
    // for an empty menu too.
    emit aboutToShow(m_lastMenu);
    if (!m_lastMenu->isEmpty())
        m_lastMenu->popup(target->mapToGlobal(pos));
}
