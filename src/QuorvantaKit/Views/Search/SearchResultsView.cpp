#include "Views/Search/SearchResultsView.h"

#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Views/Search/ActivityIndicator.h"
#include "Views/Search/SearchAnswerCard.h"
#include "Views/Search/SearchHitRow.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/SectionLabel.h"

#include <QHBoxLayout>
#include <QLabel>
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

QLabel *label(const QString &text, const QFont &font, Theme::Color color, QWidget *parent)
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
    searchingRow->addWidget(new ActivityIndicator(12, m_searching), 0, Qt::AlignVCenter);
    searchingRow->addWidget(label(tr("Searching meetings and notes…"), Theme::font(11), Theme::Color::secondaryLabel,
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
    auto *title = label(tr("No matches in your meetings or notes"), Theme::font(12), Theme::Color::secondaryLabel, m_empty);
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    emptyColumn->addWidget(title);
    auto *detail = label(tr("Search covers meetings you've opened in Quorvanta, prep notes, your notes, and briefings."),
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
    m_hint = label(tr("↩ to ask Kavri"), Theme::font(11), Theme::Color::secondaryLabel, m_list);
    header->addWidget(m_hint, 0, Qt::AlignVCenter);
    listColumn->addLayout(header);
    m_rowLayout = new QVBoxLayout;
    m_rowLayout->setContentsMargins(8, 0, 8, 0);
    m_rowLayout->setSpacing(2);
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
        m_hint->setVisible(SearchPanelContent::showsAskHint(m_state));
        updateRows(SearchPanelContent::terms(m_state.query));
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
    m_rowHits = m_state.hits;
    m_rowTerms = terms;
    m_rowsBuilt = true;
    addRows(firstRowBatch);
}

void SearchResultsView::addRows(int count)
{
    // The rows of the first screen are made at once; a long list gets the
    // rest in later turns of the event loop, so the panel shows without
    // waiting for rows nobody sees yet.
    const qsizetype end = std::min<qsizetype>(m_rows.size() + count, m_rowHits.size());
    for (qsizetype i = m_rows.size(); i < end; ++i) {
        const SearchIndex::Hit &hit = m_rowHits[i];
        SearchHitRow *row = m_spareRows.take(hit.identity());
        if (row) {
            row->setHit(hit, m_rowTerms);
        } else {
            row = new SearchHitRow(hit, m_rowTerms, m_list);
            connect(row, &QAbstractButton::clicked, this, [this, row] { emit openSearchHit(row->hit()); });
        }
        row->setSelected(false);
        m_rowLayout->addWidget(row);
        row->setVisible(true);
        m_rows.append(row);
        if (!m_selectedIdentity.isEmpty() && hit.identity() == m_selectedIdentity) {
            m_selectedIdentity.clear();
            select(int(m_rows.size()) - 1);
        }
    }
    if (m_rows.size() < m_rowHits.size()) {
        const quint64 generation = m_rowGeneration;
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == m_rowGeneration)
                addRows(laterRowBatch);
        });
        return;
    }
    for (SearchHitRow *row : std::as_const(m_spareRows)) {
        row->hide();
        row->deleteLater();
    }
    m_spareRows.clear();
    m_selectedIdentity.clear();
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

void SearchResultsView::select(int index)
{
    if (m_selected >= 0 && m_selected < m_rows.size())
        m_rows[m_selected]->setSelected(false);
    m_selected = index;
    if (index < 0 || index >= m_rows.size())
        return;
    SearchHitRow *row = m_rows[index];
    row->setSelected(true);
    // The host's scroll area brings the selected row into view.
    for (QWidget *up = parentWidget(); up; up = up->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
            scroll->ensureWidgetVisible(row, 0, 8);
            break;
        }
}
