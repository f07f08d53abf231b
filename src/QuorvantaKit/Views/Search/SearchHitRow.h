#pragma once

#include "Presentation/SearchHighlight.h"
#include "Services/Search/SearchIndex.h"
#include "Views/Shared/HoverButton.h"

#include <QRectF>
#include <QStringList>

#include <memory>
#include <vector>

class QTextLayout;

// One search result: the date column, then the title with the icons of the
// hit's kinds and up to two lines of snippet, the query terms emphasised in
// both. The whole row is one button; a click (or Return/Space while it has
// the keyboard) emits `clicked`. The keyboard selection of the results panel
// draws like the pointer's hover.
class SearchHitRow : public HoverButton {
    Q_OBJECT
public:
    SearchHitRow(const SearchIndex::Hit &hit, const QStringList &terms, QWidget *parent = nullptr);
    ~SearchHitRow() override;

    const SearchIndex::Hit &hit() const { return m_hit; }
    const QStringList &terms() const { return m_terms; }
    // Redraws for another hit or other terms; the row keeps its hover state.
    void setHit(const SearchIndex::Hit &hit, const QStringList &terms);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    // The emphasised runs of the title and of the snippet.
    QList<SearchHighlight::Range> titleEmphasis() const { return m_titleEmphasis; }
    QList<SearchHighlight::Range> snippetEmphasis() const { return m_snippetEmphasis; }
    // Where the kind icons were last drawn, in row coordinates, in `kinds` order.
    const std::vector<QRectF> &iconRects() const { return m_iconRects; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void refreshTexts();
    // The snippet laid out for a main column of `width`, at most two lines.
    const QTextLayout &snippetLayout(qreal width) const;
    qreal snippetHeight(qreal width) const;
    qreal mainWidth(int rowWidth) const;

    SearchIndex::Hit m_hit;
    QStringList m_terms;
    bool m_selected = false;
    QList<SearchHighlight::Range> m_titleEmphasis;
    QList<SearchHighlight::Range> m_snippetEmphasis;
    mutable std::unique_ptr<QTextLayout> m_snippet;
    mutable qreal m_snippetWidth = -1;
    mutable bool m_snippetTruncated = false;
    std::vector<QRectF> m_iconRects;
};
