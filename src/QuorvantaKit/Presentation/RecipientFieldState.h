#pragma once

#include "Services/Slack/SlackShareDestination.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

class SlackShareModel;

// The recipient field's behaviour without a widget: which face it shows (the
// chosen destination's chip or the search input), the offered results, the
// keyboard highlight and the pointer's row, and what each key and click does.
// The destinations, the typed query and the chosen destination live in the
// share model; this keeps only the little view state around them.
//
// The widget draws what this says and forwards keys, hover and clicks to it.
// Main thread only, like the model.
class RecipientFieldState final : public QObject {
    Q_OBJECT
public:
    enum class Face { chip, input };
    enum class Key { up, down, escape, returnKey };

    // The most destinations offered at once, the rows visible without
    // scrolling, and the list's measures (logical pixels).
    static constexpr int resultCap = 50;
    static constexpr int visibleRows = 8;
    static constexpr int rowHeight = 32;
    static constexpr int listPadding = 6;
    static constexpr int listWidth = 340;
    static constexpr int listX = 40;
    static constexpr int listY = 38;

    explicit RecipientFieldState(SlackShareModel &share, QObject *parent = nullptr);

    // The destinations offered for the current query: the share rule's
    // matches, at most resultCap. Derived afresh at every call.
    std::vector<SlackShare::Destination> results() const;

    Face face() const;
    bool isOpen() const { return m_open; }
    // The list is drawn: open and something matches.
    bool showsList() const;
    int highlighted() const { return m_highlighted; }
    const std::optional<QString> &hovered() const { return m_hovered; }
    // A row is tinted under the keyboard highlight and under the pointer.
    bool isTinted(int index, const QString &id) const;

    // The list's height for a number of results: up to 8 rows plus its padding.
    static int listHeight(int count);
    // The kind symbol of a destination.
    static QString icon(SlackShare::Destination::Kind kind);

    // The field came on screen: with nothing chosen, the search starts.
    void appeared();
    // Opens the search face with every destination and asks for the focus;
    // the earlier choice stays until another is picked.
    void startSearch();
    // A key on the search input; true when the field used it. Escape empties
    // the query and closes the list, also when both already are: it never
    // reaches the window while the input is shown.
    bool key(Key key);
    // The input's text changed by editing.
    void edit(const QString &text);
    // Picks the highlighted result, when there is one in range.
    void pickHighlighted();
    // Makes a destination the share's destination and closes the list.
    void pick(const SlackShare::Destination &destination);
    // The pointer entered or left the row of a destination.
    void hoverEntered(const QString &id);
    void hoverLeft(const QString &id);

signals:
    // Anything the widget draws changed (face, list, highlight, hover).
    void changed();
    // The keyboard highlight moved: the list brings that row into view.
    void highlightMoved(int index);
    // The search input should take the focus (after the face has changed).
    void focusRequested();
    // The list opened or closed.
    void openChanged(bool open);

private:
    void queryChanged();
    void setOpen(bool open);
    void setHighlighted(int index);

    QPointer<SlackShareModel> m_share;
    int m_highlighted = 0;
    std::optional<QString> m_hovered;
    bool m_open = false;
    // Set while the field itself changes the query (Escape, pick, a new search),
    // which then applies its own rule for the list.
    bool m_ownChange = false;
};
