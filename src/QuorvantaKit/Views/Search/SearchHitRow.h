#pragma once

#include "Presentation/SearchHighlight.h"
#include "Services/Search/SearchIndex.h"
#include "Views/Shared/HoverButton.h"

#include <QColor>
#include <QHash>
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
    void changeEvent(QEvent *event) override;

private:
    // The snippet wrapped for a main column of `width`, at most two lines.
    struct Snippet {
        qreal width = -1;
        std::unique_ptr<QTextLayout> layout;
        bool truncated = false;
    };

    void refreshTexts();
    void forgetLayouts();
    // Throws the shaped texts away when the emphasis colour changed (the colour scheme).
    void followEmphasisColor() const;
    const Snippet &snippetLayout(qreal width) const;
    qreal snippetHeight(qreal width) const;
    // The title shaped on one line; shaped once, whatever the row's width.
    const QTextLayout &titleLayout() const;
    qreal mainWidth(int rowWidth) const;

    SearchIndex::Hit m_hit;
    QStringList m_terms;
    bool m_selected = false;
    QList<SearchHighlight::Range> m_titleEmphasis;
    QList<SearchHighlight::Range> m_snippetEmphasis;
    QString m_dateLine;
    QString m_weekdayLine;
    QList<SearchIndex::Kind> m_drawnKinds;
    // Shaping text is the dear part of a row, and the layout asks a row's
    // height for several widths (its hint, then the column's width), so the
    // snippet keeps its wrapping for the last few widths and the heights per
    // width, and the title is shaped once.
    mutable std::vector<Snippet> m_snippets;
    mutable QHash<int, int> m_heights;
    mutable std::unique_ptr<QTextLayout> m_title;
    mutable QColor m_emphasisColor;
    std::vector<QRectF> m_iconRects;
};
