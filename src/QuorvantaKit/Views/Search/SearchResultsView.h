#pragma once

#include "App/AppModel.h"
#include "Presentation/SearchPanelContent.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class Glyph;
class QLabel;
class QVBoxLayout;
class SearchAnswerCard;
class SearchHitRow;
class SectionLabel;

// The search panel that takes the agenda's place while a query is present:
// the answer card when there is an answer, then the searching line, the
// empty state or the "Matches" header with one row per hit. It draws the
// model's search state and keeps none of its own beyond the keyboard
// selection. The host wraps it in a scroll area; the panel neither scrolls
// nor sizes itself.
class SearchResultsView : public QWidget {
    Q_OBJECT
public:
    // A panel drawn from states given to setState (the screenshot harness, tests).
    explicit SearchResultsView(QWidget *parent = nullptr);
    // A panel that follows the model's published search state.
    explicit SearchResultsView(AppModel &model, QWidget *parent = nullptr);

    void setState(const SearchPanelContent::State &state);
    const SearchPanelContent::State &state() const { return m_state; }
    SearchPanelContent::Body body() const { return SearchPanelContent::body(m_state); }

    // Keyboard selection among the rows, driven from the search field so that
    // it keeps the keyboard. Moving gives false when there is nothing to
    // select; opening gives false when no row is selected.
    bool moveSelection(int delta);
    bool openSelected();
    int selectedIndex() const { return m_selected; }

    // The rows made so far, in hit order; the ones past the first screen
    // may still wait hidden for a later turn.
    QList<SearchHitRow *> rows() const { return m_rows; }
    SearchAnswerCard *answerCard() const { return m_card; }
    bool showsAskHint() const;
    // How often the row list was laid out anew (tests check it follows results, not keystrokes).
    int rowListBuilds() const { return m_rowListBuilds; }

signals:
    // A row or a cited source was chosen: the host shows that hit's day.
    void openSearchHit(const SearchIndex::Hit &hit);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void applyTheme();
    void updateRows(const QStringList &terms);
    void addRows(int count);
    // Shows the made rows up to `count`; the ones past it wait hidden, so
    // the layout neither measures nor places them.
    void revealRows(qsizetype count);
    // Reveals the waiting rows and makes the next batch in a later turn.
    void scheduleMoreRows();
    // Shows the rows that reach into the host's visible area, and a couple
    // more; false when the panel is not on screen yet and cannot tell.
    bool revealFirstScreen();
    // Lays the panel out now rather than in a later turn of the event loop.
    void layOutNow();
    void select(int index);
    // "↩ to ask Kavri" shows only while Return would ask.
    void updateHint();

    SearchPanelContent::State m_state;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_cardHolder = nullptr;
    SearchAnswerCard *m_card = nullptr;
    QWidget *m_searching = nullptr;
    QWidget *m_empty = nullptr;
    Glyph *m_emptySymbol = nullptr;
    QWidget *m_list = nullptr;
    SectionLabel *m_count = nullptr;
    QLabel *m_hint = nullptr;
    QVBoxLayout *m_rowLayout = nullptr;
    QList<SearchHitRow *> m_rows;
    qsizetype m_revealed = 0;
    bool m_moreRowsPending = false;
    QList<SearchIndex::Hit> m_rowHits;
    QStringList m_rowTerms;
    bool m_rowsBuilt = false;
    quint64 m_rowGeneration = 0;
    QHash<QString, SearchHitRow *> m_spareRows;
    QString m_selectedIdentity;
    int m_rowListBuilds = 0;
    int m_selected = -1;
};
