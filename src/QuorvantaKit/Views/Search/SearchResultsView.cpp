#include "Views/Search/SearchResultsView.h"

#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Views/Search/SearchAnswerCard.h"
#include "Views/Search/SearchHitRow.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/MiniSpinner.h"
#include "Views/Shared/ScreenFreeArea.h"
#include "Views/Shared/SectionLabel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The theme colour a label of the panel is drawn in, kept on the label so a
// change of colour scheme can apply it again.
constexpr const char *themeColorKey = "searchThemeColor";

// More rows than a screen holds; the rest follow in batches.
constexpr int firstRowBatch = 16;
constexpr int laterRowBatch = 48;
// Rows shown past the bottom of the visible area at first, so a short
// scroll finds them ready.
constexpr int rowsPastTheScreen = 2;
// The row list's side margins and the room between rows.
constexpr int rowMargin = 8;
constexpr int resultsRowSpacing = 2;

QLabel *resultsLabel(const QString &text, const QFont &font, Theme::Color color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setProperty(themeColorKey, int(color));
    return label;
}

} // namespace

SearchResultsView::SearchResultsView(QWidget *parent) : QWidget(parent)
{
    build();
    setState(m_state);
}

SearchResultsView::SearchResultsView(AppModel &model, QWidget *parent) : SearchResultsView(parent)
{
    AppModel *source = &model;
    const auto follow = [this, source] { setState(SearchPanelContent::from(*source)); };
    connect(source, &AppModel::searchQueryChanged, this, follow);
    connect(source, &AppModel::searchHitsChanged, this, follow);
    connect(source, &AppModel::isSearchingChanged, this, follow);
    connect(source, &AppModel::searchAnswerChanged, this, follow);
    connect(source, &AppModel::hasKavriKeyChanged, this, follow);
    follow();
}

void SearchResultsView::build()
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(tr("Search results"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 2, 0, 0);
    m_layout->setSpacing(8);

    m_cardHolder = new QWidget(this);
    auto *cardRow = new QVBoxLayout(m_cardHolder);
    cardRow->setContentsMargins(12, 0, 12, 0);
    m_layout->addWidget(m_cardHolder);

    // Searching: a small indicator and its words, centred.
    m_searching = new QWidget(this);
    auto *searchingRow = new QHBoxLayout(m_searching);
    searchingRow->setContentsMargins(0, 12, 0, 12);
    searchingRow->setSpacing(6);
    searchingRow->addStretch();
    searchingRow->addWidget(new MiniSpinner(12, MiniSpinner::Shape::arc, {}, m_searching), 0, Qt::AlignVCenter);
    searchingRow->addWidget(resultsLabel(tr("Searching meetings and notes…"), Theme::font(11), Theme::Color::secondaryLabel,
                                  m_searching),
                            0, Qt::AlignVCenter);
    searchingRow->addStretch();
    m_layout->addWidget(m_searching);

    // Nothing found.
    m_empty = new QWidget(this);
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(24, 12, 24, 12);
    emptyColumn->setSpacing(6);
    m_emptySymbol = new Glyph(u"text.magnifyingglass"_symbol, 22, QFont::Light, m_empty);
    emptyColumn->addWidget(m_emptySymbol, 0, Qt::AlignHCenter);
    auto *title = resultsLabel(tr("No matches in your meetings or notes"), Theme::font(12), Theme::Color::secondaryLabel, m_empty);
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    emptyColumn->addWidget(title);
    auto *detail = resultsLabel(tr("Search covers meetings you've opened in Quorvanta, prep notes, your notes, and briefings."),
                         Theme::font(11), Theme::Color::secondaryLabel, m_empty);
    detail->setAlignment(Qt::AlignHCenter);
    detail->setWordWrap(true);
    emptyColumn->addWidget(detail);
    m_layout->addWidget(m_empty);

    // The list: the header, then the rows.
    m_list = new QWidget(this);
    auto *listColumn = new QVBoxLayout(m_list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 0, 16, 0);
    m_count = new SectionLabel(tr("Matches"), 0, m_list);
    header->addWidget(m_count, 0, Qt::AlignVCenter);
    header->addStretch();
    m_hint = resultsLabel(tr("↩ to ask Kavri"), Theme::font(11), Theme::Color::secondaryLabel, m_list);
    header->addWidget(m_hint, 0, Qt::AlignVCenter);
    listColumn->addLayout(header);
    m_rowLayout = new QVBoxLayout;
    m_rowLayout->setContentsMargins(rowMargin, 0, rowMargin, 0);
    m_rowLayout->setSpacing(resultsRowSpacing);
    listColumn->addLayout(m_rowLayout);
    m_layout->addWidget(m_list);
    m_layout->addStretch();

    connect(&Theme::shared(), &Theme::changed, this, &SearchResultsView::applyTheme);
    applyTheme();
}

void SearchResultsView::applyTheme()
{
    const Theme &theme = Theme::shared();
    for (QLabel *label : findChildren<QLabel *>()) {
        const QVariant color = label->property(themeColorKey);
        if (!color.isValid())
            continue;
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, theme.color(Theme::Color(color.toInt())));
        label->setPalette(palette);
    }
    if (m_emptySymbol)
        m_emptySymbol->setColor(theme.color(Theme::Color::tertiaryLabel));
}

void SearchResultsView::setState(const SearchPanelContent::State &state)
{
    m_state = state;

    if (m_state.answer) {
        if (m_card) {
            m_card->setAnswer(*m_state.answer);
        } else {
            m_card = new SearchAnswerCard(*m_state.answer, m_cardHolder);
            connect(m_card, &SearchAnswerCard::openHit, this, &SearchResultsView::openSearchHit);
            m_cardHolder->layout()->addWidget(m_card);
        }
    } else if (m_card) {
        m_card->hide();
        m_card->deleteLater();
        m_card = nullptr;
    }
    m_cardHolder->setVisible(m_card != nullptr);

    const SearchPanelContent::Body shown = body();
    m_searching->setVisible(shown == SearchPanelContent::Body::searching);
    m_empty->setVisible(shown == SearchPanelContent::Body::empty);
    m_list->setVisible(shown == SearchPanelContent::Body::list);
    // The rows follow results: while a search is pending they stay as they
    // are (hidden), so typing a word lays the list out once, when its hits come.
    if (shown == SearchPanelContent::Body::list) {
        m_count->setCount(m_state.hits.size());
        updateRows(SearchPanelContent::terms(m_state.query));
        updateHint();
    } else if (m_selected >= 0) {
        select(-1);
    }
}

void SearchResultsView::updateRows(const QStringList &terms)
{
    if (m_rowsBuilt && m_state.hits == m_rowHits && terms == m_rowTerms)
        return;
    ++m_rowListBuilds;
    ++m_rowGeneration;
    m_moreRowsPending = false;
    m_selectedIdentity =
        m_selected >= 0 && m_selected < m_rows.size() ? m_rows[m_selected]->hit().identity() : QString();
    m_selected = -1;

    // Rows are kept by their hit's identity, so a row that stays keeps its
    // hover state through a new result.
    m_spareRows.clear();
    for (SearchHitRow *row : std::as_const(m_rows)) {
        m_rowLayout->removeWidget(row);
        row->hide();
        m_spareRows.insert(row->hit().identity(), row);
    }
    m_rows.clear();
    m_revealed = 0;
    m_rowHits = m_state.hits;
    m_rowTerms = terms;
    m_rowsBuilt = true;
    addRows(firstRowBatch);
    // Only the rows on the first screen are measured and drawn now; a panel
    // not on screen yet shows them when it is shown.
    revealFirstScreen();
}

void SearchResultsView::addRows(int count)
{
    // The rows of the first screen are made at once; a long list gets the
    // rest in later turns of the event loop, so the panel shows without
    // waiting for rows nobody sees yet. Rows wait hidden until revealed.
    const qsizetype end = std::min<qsizetype>(m_rows.size() + count, m_rowHits.size());
    for (qsizetype i = m_rows.size(); i < end; ++i) {
        const SearchIndex::Hit &hit = m_rowHits[i];
        SearchHitRow *row = m_spareRows.take(hit.identity());
        if (row) {
            row->setHit(hit, m_rowTerms);
        } else {
            row = new SearchHitRow(hit, m_rowTerms, m_list);
            row->hide();
            connect(row, &QAbstractButton::clicked, this, [this, row] { emit openSearchHit(row->hit()); });
        }
        row->setSelected(false);
        m_rowLayout->addWidget(row);
        m_rows.append(row);
        if (!m_selectedIdentity.isEmpty() && hit.identity() == m_selectedIdentity) {
            m_selectedIdentity.clear();
            select(int(m_rows.size()) - 1);
        }
    }
    if (m_rows.size() == m_rowHits.size()) {
        for (SearchHitRow *row : std::as_const(m_spareRows)) {
            row->hide();
            row->deleteLater();
        }
        m_spareRows.clear();
        m_selectedIdentity.clear();
    }
    scheduleMoreRows();
}

void SearchResultsView::scheduleMoreRows()
{
    if (m_moreRowsPending || (m_revealed == m_rows.size() && m_rows.size() == m_rowHits.size()))
        return;
    m_moreRowsPending = true;
    const quint64 generation = m_rowGeneration;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation != m_rowGeneration)
            return;
        m_moreRowsPending = false;
        revealRows(m_rows.size());
        addRows(laterRowBatch);
    });
}

void SearchResultsView::revealRows(qsizetype count)
{
    count = std::min(count, m_rows.size());
    for (; m_revealed < count; ++m_revealed)
        m_rows[m_revealed]->setVisible(true);
}

bool SearchResultsView::revealFirstScreen()
{
    if (!isVisible() || !m_list->isVisible() || m_rows.isEmpty())
        return false;
    // No host shows rows below the bottom of the screen, whatever size it
    // grows to; in the panel's coordinates.
    const QScreen *shownOn = screen();
    if (!shownOn)
        return false;
    const QRect area = ScreenFreeArea::of(shownOn);
    const int bottom = mapFromGlobal(QPoint(area.left(), area.bottom() + 1)).y();
    // Where the rows start, from the panel laid out with what it shows now.
    layOutNow();
    const int rowWidth = m_list->width() - 2 * rowMargin;
    // The rows start below the list's header and the list's spacing.
    const QLayout *listColumn = m_list->layout();
    int y = m_list->mapTo(this, QPoint(0, listColumn->itemAt(0)->geometry().bottom() + 1)).y() +
            listColumn->spacing();
    qsizetype shown = 0;
    int past = 0;
    while (shown < m_rows.size() && past < rowsPastTheScreen) {
        if (y >= bottom)
            ++past;
        y += m_rows[shown]->heightForWidth(rowWidth) + resultsRowSpacing;
        ++shown;
    }
    revealRows(std::max(shown, m_revealed));
    layOutNow();
    return true;
}

void SearchResultsView::layOutNow()
{
    // The panel's layout request, then the ones it raises in its hosts (a
    // scroll area sizes the panel on its viewport's), handled now: the rows
    // get their places before the first paint rather than a turn later.
    for (QWidget *up = this; up; up = up->parentWidget())
        QCoreApplication::sendPostedEvents(up, QEvent::LayoutRequest);
}

void SearchResultsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_revealed < m_rows.size())
        revealFirstScreen();
}

bool SearchResultsView::showsAskHint() const
{
    return m_list->isVisibleTo(this) && m_hint->isVisibleTo(this);
}

bool SearchResultsView::moveSelection(int delta)
{
    if (body() != SearchPanelContent::Body::list || m_rows.isEmpty() || delta == 0)
        return false;
    if (m_selected < 0) {
        // Down enters the list at its first row; Up from the field has nowhere to go.
        if (delta < 0)
            return false;
        select(0);
        return true;
    }
    const int next = m_selected + delta;
    if (next < 0) {
        // Up from the first row gives the selection back to the field.
        select(-1);
        return true;
    }
    select(std::min<int>(next, int(m_rows.size()) - 1));
    return true;
}

bool SearchResultsView::openSelected()
{
    if (body() != SearchPanelContent::Body::list || m_selected < 0 || m_selected >= m_rows.size())
        return false;
    emit openSearchHit(m_rows[m_selected]->hit());
    return true;
}

void SearchResultsView::updateHint()
{
    m_hint->setVisible(SearchPanelContent::showsAskHint(m_state, m_selected >= 0 && m_selected < m_rows.size()));
}

void SearchResultsView::select(int index)
{
    if (m_selected >= 0 && m_selected < m_rows.size())
        m_rows[m_selected]->setSelected(false);
    m_selected = index;
    updateHint();
    if (index < 0 || index >= m_rows.size())
        return;
    if (index >= m_revealed) {
        revealRows(index + 1);
        layOutNow();
    }
    SearchHitRow *row = m_rows[index];
    row->setSelected(true);
    // The host's scroll area brings the selected row into view.
    for (QWidget *up = parentWidget(); up; up = up->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
            scroll->ensureWidgetVisible(row, 0, 8);
            break;
        }
}
