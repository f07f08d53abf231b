/*
 * Turns typing, key presses and button clicks into signals, and shows the query that comes back
 * through setQuery. With a model attached, an edit goes out to updateSearch and returns by
 * searchQueryChanged, where setQuery also decides which buttons show. An event filter sees the
 * field's keys before the field does, so the arrows and Return can go first to the results view,
 * if one is set. The bar paints the frame and focus colours itself and therefore repaints on each
 * focus change.
 */
#include "Views/Search/SearchBar.h"

#include "Presentation/SearchPanelContent.h"
#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Views/Search/SearchAskButton.h"
#include "Views/Search/SearchResultsView.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/IconButton.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

SearchBar::SearchBar(QWidget *parent)
    : QWidget(parent), m_field(new QLineEdit(this)), m_ask(new SearchAskButton(this)),
      m_clear(new IconButton(u"xmark.circle.fill"_symbol, tr("Clear (Esc)"), 22, {}, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    auto *magnifier = new Glyph(u"magnifyingglass"_symbol, 12, QFont::Medium, this);
    row->addWidget(magnifier, 0, Qt::AlignVCenter);

    m_field->setFrame(false);
    m_field->setFont(Theme::font(13));
    m_field->setPlaceholderText(tr("Search meetings and notes"));
    m_field->setAccessibleName(tr("Search meetings and notes"));
    // Turns off the native macOS focus ring, as paintEvent shows focus on the whole bar.
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1, Qt::AlignVCenter);
    row->addWidget(m_ask, 0, Qt::AlignVCenter);
    m_clear->setAccessibleName(tr("Clear search"));
    row->addWidget(m_clear, 0, Qt::AlignVCenter);

    // textEdited reports only the user's edits, not setText, so a query shown by setQuery is not
    // sent out again as a new search.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_heldSinceOpening = false;
        emit queryEdited(text);
    });
    connect(m_ask, &QAbstractButton::clicked, this, &SearchBar::askRequested);
    // Clearing keeps the keyboard where it is.
    connect(m_clear, &QAbstractButton::clicked, this, &SearchBar::clearRequested);
    connect(&Theme::shared(), &Theme::changed, this, &SearchBar::applyTheme);
    applyTheme();
    // Gives both buttons their visibility for an empty query before the bar is first shown.
    setQuery(QString(), false);
}

SearchBar::SearchBar(AppModel &model, QWidget *parent) : SearchBar(parent)
{
    AppModel *source = &model;
    connect(this, &SearchBar::queryEdited, source, &AppModel::updateSearch);
    connect(this, &SearchBar::askRequested, source, &AppModel::askKavri);
    connect(this, &SearchBar::clearRequested, source, &AppModel::clearSearch);
    // Either change reads both values again, because the Ask button depends on the query and the
    // key together.
    const auto follow = [this, source] { setQuery(source->searchQuery(), source->hasKavriKey()); };
    connect(source, &AppModel::searchQueryChanged, this, follow);
    connect(source, &AppModel::hasKavriKeyChanged, this, follow);
    // The signals report later changes only, so the current state is taken over once here.
    follow();
}

void SearchBar::applyTheme()
{
    const Theme &theme = Theme::shared();
    // The bar draws the field's background and border itself; the field
    // draws only its text, in the scheme's colours.
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; color: %1; }")
                               .arg(theme.color(Theme::Color::label).name(QColor::HexArgb)));
    // The style sheet sets just the text colour; the placeholder and selection colours are taken
    // from the palette.
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Text, theme.color(Theme::Color::label));
    palette.setColor(QPalette::PlaceholderText, theme.color(Theme::Color::tertiaryLabel));
    palette.setColor(QPalette::Highlight, theme.color(Theme::Color::accent, 0.35));
    palette.setColor(QPalette::HighlightedText, theme.color(Theme::Color::label));
    m_field->setPalette(palette);
    update();
}

void SearchBar::setQuery(const QString &query, bool hasKavriKey)
{
    // The field already holds what the user typed; replacing equal text would
    // move the cursor.
    if (m_field->text() != query)
        m_field->setText(query);
    m_hasKavriKey = hasKavriKey;
    m_ask->setVisible(SearchPanelContent::showsAsk(query, hasKavriKey));
    m_clear->setVisible(SearchPanelContent::showsClear(query));
}

void SearchBar::setResults(SearchResultsView *results)
{
    // Held in a QPointer, which becomes null when the view is destroyed; the key handling tests it
    // before each use.
    m_results = results;
}

bool SearchBar::isFocused() const
{
    return m_field->hasFocus();
}

void SearchBar::setFocused(bool focused, bool byOpening)
{
    // A plain setFocused(true) after one made by opening ends the hold, even though the keyboard
    // does not move. Escape then clears the search instead of going to the popup.
    m_heldSinceOpening = focused && byOpening;
    if (focused)
        m_field->setFocus(Qt::ShortcutFocusReason);
    else if (m_field->hasFocus())
        m_field->clearFocus();
}

QSize SearchBar::sizeHint() const
{
    return {320, QWidget::sizeHint().height()};
}

bool SearchBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_field)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // Once the field has lost the keyboard, its return no longer counts as part of the
        // opening.
        if (event->type() == QEvent::FocusOut)
            m_heldSinceOpening = false;
        update();
        emit focusedChanged(event->type() == QEvent::FocusIn);
        break;
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        // Shift and keypad variants are handled here, because the number pad's Enter carries the
        // keypad modifier. With Ctrl or Alt, for example, the key stays with the field.
        if (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
            break;
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            // When no selection moves, the key falls through to the field's normal handling.
            if (m_results && m_results->moveSelection(key->key() == Qt::Key_Down ? 1 : -1))
                return true;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // An opened row uses up the key; otherwise it becomes a request for an answer. Both
            // ways the event stops here, so the line edit never handles Return itself.
            if (!(m_results && m_results->openSelected()))
                emit askRequested();
            return true;
        case Qt::Key_Escape:
            // Nothing typed since the popup opened: the field has nothing to
            // give up, and the key goes on to the popup, which closes.
            if (m_heldSinceOpening && m_field->text().isEmpty()) {
                // Returning true keeps the key from the field, while ignoring the event makes Qt
                // offer it to the parent widgets. Both are needed for the popup to receive it.
                key->ignore();
                return true;
            }
            // The field is not emptied here: its text goes when setQuery brings the empty query.
            // The keyboard is given up at once.
            emit clearRequested();
            setFocused(false);
            return true;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void SearchBar::paintEvent(QPaintEvent *)
{
    const Theme &theme = Theme::shared();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focused = isFocused();
    // The half-pixel inset centres the one-pixel border on whole pixels, so it stays sharp and
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    painter.fillPath(shape, theme.color(Theme::Color::label, focused ? 0.07 : 0.05));
    painter.setPen(QPen(focused ? theme.color(Theme::Color::accent, 0.5) : theme.color(Theme::Color::label, 0.06), 1));
    painter.drawPath(shape);
}
