#pragma once

#include <QPointer>
#include <QWidget>

class QScrollArea;
class RecipientFieldState;
class ShareAvatars;

// The floating list of the recipient field: one row per offered destination
// (picture or kind icon and name), up to 8 rows visible (fewer where the
// window has less room below the field) and the rest scrolled, on a rounded window-coloured card with a thin border and a soft
// shadow. It draws the field state's results, tints the keyboard row and the
// pointer row, follows the highlight with the least scrolling, and reports
// hover and clicks back to the state.
class RecipientList final : public QWidget {
    Q_OBJECT
public:
    // Room around the card for its shadow.
    static constexpr int shadowMargin = 12;

    RecipientList(RecipientFieldState &state, ShareAvatars *avatars, QWidget *parent = nullptr);

    // The names' font: the field's own, so the list reads like the rest of the form.
    static QFont nameFont();

    // Places the card's top-left corner at `corner` (parent coordinates) and
    // sizes it for the current results, no taller than `room` (the space
    // below the corner, less the shadow): the rows beyond it scroll.
    void place(const QPoint &corner, int room);
    // The card's rectangle in this widget.
    QRect cardRect() const;
    QScrollArea *scrollArea() const { return m_scroll; }
    // The index of the row under a point of the rows' own coordinates; -1 for none.
    int rowAt(const QPoint &point) const;
    // The row's rectangle in this widget's coordinates (for clicks in tests).
    QRect rowRect(int index) const;

    // Brings a row into view by the least scrolling.
    void reveal(int index);
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<RecipientFieldState> m_state;
    QPointer<ShareAvatars> m_avatars;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_rows = nullptr;
};
