/*
 * Keeps a column of person rows in step with a vector of briefs and two pieces of view state:
 * whether the list is unfolded, and the e-mail of the open person. A change of people or of
 * folding goes through rebuild(), which empties the layout and fills it again, reusing rows
 * matched by e-mail. Opening a person only updates the rows already there. PeopleBriefListContent
 * decides from the count and m_expanded how many rows show and whether a glimpse follows them.
 */
#include "Views/Meeting/Prep/PeopleBriefList.h"

#include "Presentation/Motion.h"
#include "Presentation/PeopleBriefListContent.h"
#include "Views/Meeting/Prep/PeopleGlimpse.h"
#include "Views/Meeting/Prep/PersonBriefRow.h"
#include "Views/Shared/AvatarStack.h"
#include "Views/Shared/DisclosureHeader.h"
#include "Views/Shared/OpacityFade.h"

#include <QHash>

#include <QVBoxLayout>

namespace {
// Takes people in list order and stops at headerFaces; a shorter list gives all of them.
QList<Attendee> facesOf(const std::vector<BriefItem> &people)
{
    QList<Attendee> out;
    for (const BriefItem &item : people) {
        if (out.size() == PeopleBriefListContent::headerFaces)
            break;
        out.append(PeopleBriefListContent::attendee(item.brief));
    }
    return out;
}
} // namespace

PeopleBriefList::PeopleBriefList(const std::vector<BriefItem> &people, QWidget *parent)
    : QWidget(parent), m_people(people)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // The faces come first because the header's constructor takes them. The pointer is kept so
    // that setPeople() can update the same stack.
    m_faces = new AvatarStack(facesOf(people), PeopleBriefListContent::headerFaces, 16);
    m_header = new DisclosureHeader(tr("People"), 0, false, [this] { toggle(); }, m_faces, this);
    column->addWidget(m_header);
    m_rows = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(4);
    column->addWidget(m_rows);
    rebuild();
}

// The fold state and the open e-mail are left alone, so an open person who drops out of the list
// and later returns comes back open, unless another toggle came in between.
void PeopleBriefList::setPeople(const std::vector<BriefItem> &people)
{
    if (people == m_people)
        return;
    m_people = people;
    m_faces->setAttendees(facesOf(people));
    rebuild();
}

// Reads the layout rather than the child widgets, which leaves out the glimpse and any row that is
// still fading away.
QList<PersonBriefRow *> PeopleBriefList::rows() const
{
    QList<PersonBriefRow *> out;
    for (int i = 0; i < m_rowsLayout->count(); ++i)
        if (auto *row = qobject_cast<PersonBriefRow *>(m_rowsLayout->itemAt(i)->widget()))
            out.append(row);
    return out;
}

void PeopleBriefList::toggle()
{
    if (!PeopleBriefListContent::headerToggles(int(m_people.size())))
        return;
    m_expanded = !m_expanded;
    rebuild();
    m_header->turnTo(m_expanded);
}

// At most one e-mail is stored, so going over all the rows closes the one that was open before.
// Rows whose state stays the same ignore the call.
void PeopleBriefList::togglePerson(const QString &email)
{
    m_expandedEmail = PeopleBriefListContent::toggledEmail(m_expandedEmail, email);
    for (PersonBriefRow *row : rows())
        row->setExpanded(m_expandedEmail && *m_expandedEmail == row->brief().email);
}

void PeopleBriefList::rebuild()
{
    const int count = int(m_people.size());
    m_header->setCount(count);
    m_header->setFoldable(PeopleBriefListContent::headerToggles(count));
    m_header->setExpanded(PeopleBriefListContent::headerExpanded(count, m_expanded));
    // A row is the same person's row for as long as the person is listed:
    // it keeps its state and animates its own changes. Rows that come in
    // after the section first showed fade in with the spring; rows that go
    // fade out.
    QHash<QString, PersonBriefRow *> kept;
    // takeAt() hands over the layout item but leaves its widget alive, so rows can be set aside
    // and only the item deleted. The glimpse, and a second row with the same e-mail, are deleted
    // here.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (auto *row = qobject_cast<PersonBriefRow *>(item->widget()); row && !kept.contains(row->brief().email))
            kept.insert(row->brief().email, row);
        else
            delete item->widget();
        delete item;
    }
    // The old glimpse was deleted with the other items, so the pointer must not outlive it.
    m_glimpse = nullptr;
    // The first call comes from the constructor and passes no curve, so the initial rows get no
    // motion.
    const std::optional<Motion::Curve> motion = m_built ? Motion::springUnlessReduced() : std::nullopt;
    const int shown = PeopleBriefListContent::visibleRows(count, m_expanded);
    for (int i = 0; i < shown; ++i) {
        const BriefItem &item = m_people[size_t(i)];
        const QString email = item.brief.email;
        const bool open = m_expandedEmail && *m_expandedEmail == email;
        // take() removes each matched row from the hash. What remains after the loop are rows
        // without a place, because the person left or because the list was folded.
        if (PersonBriefRow *row = kept.take(email)) {
            // The brief goes in before the open state, since setExpanded() uses it to decide
            // whether a company line fades in.
            row->setBrief(item.brief, item.isLoading);
            row->setExpanded(open);
            m_rowsLayout->addWidget(row);
            continue;
        }
        // The callback holds a copy of the e-mail, because the row can outlive the contents of
        // m_people it was built from.
        auto *row = new PersonBriefRow(item.brief, item.isLoading, open, [this, email] { togglePerson(email); }, m_rows);
        m_rowsLayout->addWidget(row);
        OpacityFade::in(row, motion);
    }
    // Rows of people no longer listed fade out where they stood.
    for (PersonBriefRow *leaving : std::as_const(kept))
        OpacityFade::outAndDelete(leaving, motion);
    m_built = true;
    if (PeopleBriefListContent::showsGlimpse(count, m_expanded)) {
        // The index foldedRows is the first person after the folded rows. showsGlimpse() must be
        // true only for a count above it, or the access would run past the end.
        m_glimpse = new PeopleGlimpse(m_people[size_t(PeopleBriefListContent::foldedRows)], count, m_rows);
        connect(m_glimpse, &QAbstractButton::clicked, this, [this] {
            // isExpanded() gives the new state at once, while the rows and the header follow when
            // the event loop runs the queued call.
            m_expanded = true;
            // The glimpse goes with the rebuild: finish its click first.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    rebuild();
                    m_header->turnTo(true);
                },
                Qt::QueuedConnection);
        });
        m_rowsLayout->addWidget(m_glimpse);
    }
}
