#pragma once

#include "Views/Meeting/CardFold.h"
#include "Views/Meeting/MeetingExpansion.h"
#include "Views/Meeting/MeetingServices.h"
#include "Views/Meeting/MeetingViewState.h"

#include <QPointer>
#include <QWidget>

class JoinButton;
class MeetingContextMenu;
class PrepPreview;
class QAbstractButton;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QVBoxLayout;
class QVariantAnimation;

// One meeting of the day list: time, a status marker, title and second line,
// the place and the note's preview; on the right "Now", a join button, or
// under the pointer the buttons for the note, the map and joining. A click
// anywhere on the line opens the full prep-note card the owner builds; a
// meeting that has ended is drawn at half opacity.
class AgendaRow : public QWidget {
    Q_OBJECT
public:
    AgendaRow(MeetingViewState state, bool isExpanded, MeetingExpansion expansion = {}, MeetingServices services = {},
              QWidget *parent = nullptr);

    void setState(MeetingViewState state);
    const MeetingViewState &state() const { return m_state; }
    // Opens or closes the note card; a shown row lets the card unfold or fold
    // away with the spring, and changes at once under reduced motion.
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    bool isHovering() const { return m_hovering; }
    // Flips the expansion (telling the owner) and, on opening a meeting
    // without a note while the AI service is available, asks for one.
    void togglePrep();
    // The "Join" action for assistive technology: opens the join link, if any.
    bool join();

    // The clickable main line (Tab reaches it; Return or Space toggles).
    QAbstractButton *mainLine() const { return m_mainLine; }
    QWidget *trailing() const { return m_trailing; }
    QWidget *marker() const { return m_marker; }
    QWidget *subtitle() const { return m_subtitle; }
    QWidget *placeRow() const { return m_place; }
    PrepPreview *preview() const { return m_preview; }
    QWidget *noteCard() const { return m_noteCard; }
    MeetingContextMenu *contextMenu() const { return m_menu; }
    qreal rowOpacity() const;
    // Whether the note card is unfolding or folding away right now.
    bool isCardMoving() const;

signals:
    void expandedChanged(bool expanded);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuild();
    void rebuildTrailing();
    void applyOpacity();

    MeetingViewState m_state;
    bool m_expanded;
    bool m_hovering = false;
    MeetingExpansion m_expansion;
    MeetingServices m_services;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_content;
    QAbstractButton *m_mainLine = nullptr;
    QHBoxLayout *m_mainRow = nullptr;
    QPointer<QWidget> m_trailing;
    QWidget *m_marker = nullptr;
    QWidget *m_subtitle = nullptr;
    QWidget *m_place = nullptr;
    PrepPreview *m_preview = nullptr;
    QWidget *m_noteCard = nullptr;
    QWidget *m_noteInset = nullptr;
    CardFolding m_fold;
    MeetingContextMenu *m_menu = nullptr;
    QGraphicsOpacityEffect *m_fade = nullptr;
};
