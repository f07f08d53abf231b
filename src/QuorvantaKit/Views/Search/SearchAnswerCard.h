#pragma once

#include "App/AppModel.h"
#include "Presentation/SearchAnswerContent.h"
#include "Services/Search/SearchIndex.h"

#include <QList>
#include <QWidget>

class CopyButton;
class QVBoxLayout;
class SearchSourceRow;

// The card at the top of the search panel: the language model's answer to
// the user's question (a pulsing placeholder while it loads), a copy button
// for its text, and one row per cited source that opens that hit; or the
// error the model published instead.
class SearchAnswerCard : public QWidget {
    Q_OBJECT
public:
    explicit SearchAnswerCard(const AppModel::SearchAnswer &answer, QWidget *parent = nullptr);

    const AppModel::SearchAnswer &answer() const { return m_answer; }
    // Redraws the card for another answer.
    void setAnswer(const AppModel::SearchAnswer &answer);

    // The numbers an answer text cites, in first-occurrence order, without repeats.
    static QList<qint64> citations(const QString &text);

    // What is on the card now, for tests.
    CopyButton *copyButton() const { return m_copy; }
    QList<SearchSourceRow *> sourceRows() const { return m_sources; }

signals:
    // A cited source was chosen.
    void openHit(const SearchIndex::Hit &hit);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void addSources(int count);

    AppModel::SearchAnswer m_answer;
    QVBoxLayout *m_layout;
    QWidget *m_body = nullptr;
    CopyButton *m_copy = nullptr;
    QList<SearchSourceRow *> m_sources;
    QVBoxLayout *m_sourceList = nullptr;
    QList<SearchAnswerContent::Source> m_pendingSources;
    quint64 m_generation = 0;
};
