#pragma once

#include "App/AppModel.h"

#include <QPointer>
#include <QWidget>

class IconButton;
class QLineEdit;
class SearchAskButton;
class SearchResultsView;

// The search field of the popover's footer: a magnifier, the query field, and
// while the field holds any text the Ask button (with a language model) and
// the Clear button. Every edit asks for a search of the whole text; Return
// opens the result row chosen with the arrow keys, or else asks for an
// answer; Escape clears the search and gives up the keyboard. The field
// keeps the keyboard while the arrows move through the results. An empty
// field that took the keyboard only because the popup opened leaves Escape
// to the popup, which closes.
class SearchBar : public QWidget {
    Q_OBJECT
public:
    // A bar drawn from setQuery and reporting through its signals (the screenshot harness, tests).
    explicit SearchBar(QWidget *parent = nullptr);
    // A bar that shows the model's query and calls its search operations.
    explicit SearchBar(AppModel &model, QWidget *parent = nullptr);

    // Shows a query (the field's text is replaced only when it differs).
    void setQuery(const QString &query, bool hasKavriKey);
    // The panel whose rows the arrow keys and Return work on.
    void setResults(SearchResultsView *results);

    // The popover's focus state of the field. `byOpening`: the popup gives the
    // field the keyboard as it opens, which the user did not ask for.
    bool isFocused() const;
    void setFocused(bool focused, bool byOpening = false);

    QLineEdit *field() const { return m_field; }
    SearchAskButton *askButton() const { return m_ask; }
    IconButton *clearButton() const { return m_clear; }

    QSize sizeHint() const override;

signals:
    // The field's whole text after an edit by the user.
    void queryEdited(const QString &text);
    void askRequested();
    void clearRequested();
    void focusedChanged(bool focused);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyTheme();

    QLineEdit *m_field;
    SearchAskButton *m_ask;
    IconButton *m_clear;
    QPointer<SearchResultsView> m_results;
    bool m_hasKavriKey = false;
    // The field holds the keyboard since the popup opened and nothing was typed in it.
    bool m_heldSinceOpening = false;
};
