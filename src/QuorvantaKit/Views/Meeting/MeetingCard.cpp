/*
 * Keeps one meeting's widgets in step with its state. New states, expansion changes and colour
 * changes all end in refresh(), which compares the inputs of the place line and the preview with
 * those last shown, swaps a widget only when they differ, and then calls the subclass's
 * refreshParts(). Building has two stages: the constructor makes the column and two hidden slots,
 * then the subclass adds its rows and calls finishBuilding(), before which refresh() does nothing.
 * The prep-note card goes its own way, through m_fold and syncNoteCard().
 */
#include "Views/Meeting/MeetingCard.h"

#include "Presentation/HeroCardContent.h"
#include "Presentation/Theme.h"
#include "Views/Meeting/LocationLinkView.h"
#include "Views/Meeting/MeetingContextMenu.h"
#include "Views/Meeting/PlaceLink.h"
#include "Views/Meeting/PrepPreview.h"

#include <QVBoxLayout>

// m_fold is given a function for the note box, not a pointer, because syncNoteCard() makes and
// drops the box as the expansion changes. Its second callback is what brings the widgets up to a
// new expansion.
MeetingCard::MeetingCard(MeetingViewState state, bool isExpanded, MeetingExpansion expansion, MeetingServices services,
                         Layout layout, QWidget *parent)
    : QWidget(parent), m_state(std::move(state)), m_expanded(isExpanded), m_expansion(std::move(expansion)),
      m_services(services.resolved()), m_layout(layout), m_outer(new QVBoxLayout(this)),
      m_fold(this, [this]() -> QWidget * { return m_noteBox; }, [this] { expansionApplied(); })
{
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget(this);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(m_layout.margins);
    m_column->setSpacing(m_layout.spacing);
    m_outer->addWidget(m_content);
    m_placeSlot = makeSlot(m_content);
    m_previewSlot = makeSlot(m_content);
}

QWidget *MeetingCard::makeSlot(QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    holder->hide();
    return holder;
}

void MeetingCard::fill(QWidget *holder, QWidget *part, Qt::Alignment alignment)
{
    auto *layout = static_cast<QVBoxLayout *>(holder->layout());
    // The old part may be the sender of the click that led here: it goes
    // once that click has returned.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        // takeAt() hands over the layout item, which must be deleted here; that does not delete
        // the widget it held.
        delete item;
    }
    if (part) {
        // Parts are made without a parent; adding one to the holder's layout makes the holder its
        // owner.
        layout->addWidget(part, 0, alignment);
        part->show();
    }
    holder->setVisible(part != nullptr);
}

void MeetingCard::finishBuilding(const QList<QWidget *> &menuTargets)
{
    // Right click or the menu key on a target opens the meeting's menu.
    m_menu = MeetingContextMenu::attach(menuTargets, [this] { return m_state.meeting; }, m_services);
    connect(&Theme::shared(), &Theme::changed, this, [this] { refresh(true); });
    // Set before refresh(), which returns at once without it. syncNoteCard() runs only now, when
    // the subclass's rows are in the column, so the appended note box lands below them.
    m_built = true;
    syncNoteCard();
    refresh(false);
}

PrepPreview *MeetingCard::preview() const
{
    // fill() empties the slot before adding, so the slot holds one item at most and index 0 is the
    // current preview.
    const QLayoutItem *item = m_previewSlot->layout()->itemAt(0);
    return item ? qobject_cast<PrepPreview *>(item->widget()) : nullptr;
}

void MeetingCard::setState(MeetingViewState state)
{
    // The state includes `now`, so a step of the clock alone gets past this test. The place line
    // and the preview leave `now` out of their inputs and keep their widgets; refreshParts() still
    // runs.
    if (state == m_state)
        return;
    m_state = std::move(state);
    if (m_noteCard && m_expansion.updateNoteCard)
        m_expansion.updateNoteCard(m_noteCard, m_state);
    refresh(false);
}

void MeetingCard::refresh(bool remake)
{
    if (!m_built)
        return;
    refreshPlace(remake);
    refreshPreview(remake);
    refreshParts(remake);
    setAccessibleName(m_state.meeting.title);
    updateGeometry();
    update();
}

void MeetingCard::refreshPlace(bool remake)
{
    PlaceInputs inputs{MeetingPlace::of(m_state.meeting), shownTravel()};
    // m_placeShown starts empty and an empty optional equals no value, so the first call always
    // builds. A place wins over a link when the meeting has both; with neither, the slot is
    // emptied and hidden.
    if (!remake && m_placeShown == inputs)
        return;
    QWidget *place = nullptr;
    if (inputs.place.place)
        place = new PlaceLink(*inputs.place.place, inputs.travel, m_layout.compact, m_services);
    else if (inputs.place.link)
        place = new LocationLinkView(*inputs.place.link, m_layout.compact, m_services);
    fill(m_placeSlot, place, m_layout.placeAtNaturalWidth ? Qt::AlignLeft : Qt::Alignment());
    m_place = place;
    m_placeShown = std::move(inputs);
}

void MeetingCard::refreshPreview(bool remake)
{
    if (!showsPreview()) {
        if (m_previewShown || preview()) {
            fill(m_previewSlot, nullptr);
            // Forgets the inputs along with the widget. Otherwise the same inputs coming back
            // later would match and leave the slot empty.
            m_previewShown.reset();
        }
        return;
    }
    PreviewInputs inputs{m_state.meeting, m_state.prepState, m_state.noteEdit};
    if (!remake && m_previewShown == inputs)
        return;
    auto *made = new PrepPreview(
        m_state.meeting, m_state.prepState, m_state.noteEdit, m_layout.compact, [this] { togglePrep(); },
        [this] {
            if (m_expansion.onGenerate)
                m_expansion.onGenerate(true);
        });
    // This preview was never in a layout or shown, so it can be deleted at once. The inputs are
    // still recorded below, so an unchanged state does not build it again just to discard it.
    if (made->shown().kind == PrepPreviewContent::Kind::nothing) {
        delete made;
        made = nullptr;
    } else if (m_layout.previewTopMargin) {
        made->setContentsMargins(0, m_layout.previewTopMargin, 0, 0);
    }
    fill(m_previewSlot, made);
    m_previewShown = std::move(inputs);
}

void MeetingCard::syncNoteCard()
{
    const bool wanted = m_expanded && m_expansion.makeNoteCard;
    if (!wanted) {
        if (m_noteBox) {
            m_column->removeWidget(m_noteBox);
            m_noteBox->hide();
            m_noteBox->deleteLater();
        }
        // Cleared now rather than when deleteLater() takes effect, so unfolding again before then
        // makes a new box instead of keeping the dying one.
        m_noteBox = nullptr;
        m_noteCard = nullptr;
        return;
    }
    // An existing box stays as it is; newer states reach its card through updateNoteCard in
    // setState().
    if (m_noteBox)
        return;
    m_noteCard = m_expansion.makeNoteCard(m_state);
    if (!m_noteCard)
        return;
    auto *box = new QWidget(m_content);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(m_layout.noteInset, 0, 0, 0);
    layout->addWidget(m_noteCard);
    m_column->addWidget(box);
    m_noteBox = box;
}

void MeetingCard::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    // m_expanded changes at once, while the note box follows only when m_fold calls
    // expansionApplied(). Until then isExpanded() can be false with noteCard() still set.
    m_expanded = expanded;
    m_fold.change(expanded);
}

void MeetingCard::expansionApplied()
{
    syncNoteCard();
    refresh(false);
}

bool MeetingCard::isCardMoving() const
{
    return m_fold.isMoving();
}

void MeetingCard::togglePrep()
{
    const bool opened = !m_expanded;
    setExpanded(opened);
    // Emitted after m_expanded has changed, so an owner that answers with setExpanded(opened) hits
    // the early return. m_state is read only afterwards, so a state set during the signal counts
    // in the decision to generate.
    emit expandedChanged(opened);
    if (HeroCardContent::generatesOnToggle(opened, m_state.prepState, m_state.hasKavriKey) && m_expansion.onGenerate)
        m_expansion.onGenerate(false);
}

void MeetingCard::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_fold.ownerHidden();
}
