#include "Views/Search/SearchHitRow.h"

#include "Presentation/NoteStyle.h"
#include "Presentation/SearchPanelContent.h"
#include "Presentation/Theme.h"
#include "Services/Search/SearchQuery.h"
#include "Views/Shared/Glyph.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolTip>

#include <cmath>

namespace {

constexpr qreal paddingH = 8;
constexpr qreal paddingV = 6;
constexpr qreal dateWidth = 56;
constexpr qreal columnSpacing = 8;
constexpr qreal lineSpacing = 2;
constexpr qreal iconSpacing = 4;
constexpr qreal iconPointSize = 10;
constexpr int snippetLines = 2;

QFont titleFont() { return Theme::font(13, QFont::Medium); }
QFont snippetFont() { return Theme::font(11); }
QFont emphasisFont() { return Theme::font(12, QFont::Bold); }
QFont dateFont()
{
    // The system sans fonts draw digits of one width by default, which keeps
    // the numbers of a column aligned.
    return Theme::font(11, QFont::Medium);
}
QFont weekdayFont() { return Theme::font(10); }

QList<QTextLayout::FormatRange> emphasis(const QList<SearchHighlight::Range> &ranges)
{
    QTextCharFormat format;
    format.setFont(emphasisFont());
    format.setForeground(Theme::shared().color(Theme::Color::label));
    QList<QTextLayout::FormatRange> out;
    for (const auto &range : ranges)
        out.append({int(range.start), int(range.length), format});
    return out;
}

// The title line is as tall as its tallest font.
qreal titleLineHeight()
{
    return std::ceil(std::max(QFontMetricsF(titleFont()).height(), QFontMetricsF(emphasisFont()).height()));
}
qreal titleAscent()
{
    return std::max(QFontMetricsF(titleFont()).ascent(), QFontMetricsF(emphasisFont()).ascent());
}
qreal dateColumnHeight()
{
    return std::ceil(QFontMetricsF(dateFont()).height() + lineSpacing + QFontMetricsF(weekdayFont()).height());
}

} // namespace

SearchHitRow::SearchHitRow(const SearchIndex::Hit &hit, const QStringList &terms, QWidget *parent)
    : HoverButton(parent), m_hit(hit), m_terms(terms)
{
    setFocusPolicy(Qt::NoFocus); // the search field keeps the keyboard; arrows select rows
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    refreshTexts();
}

SearchHitRow::~SearchHitRow() = default;

void SearchHitRow::setHit(const SearchIndex::Hit &hit, const QStringList &terms)
{
    if (hit == m_hit && terms == m_terms)
        return;
    const bool resized = hit.snippet != m_hit.snippet;
    m_hit = hit;
    m_terms = terms;
    refreshTexts();
    if (resized)
        updateGeometry();
    update();
}

void SearchHitRow::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void SearchHitRow::refreshTexts()
{
    m_titleEmphasis = SearchHighlight::ranges(m_hit.title, m_terms);
    m_snippetEmphasis = SearchHighlight::ranges(m_hit.snippet, m_terms);
    m_snippet.reset();
    m_snippetWidth = -1;
    setAccessibleName(m_hit.title);
    QStringList description;
    description << SearchPanelContent::dateLine(m_hit.at);
    for (SearchIndex::Kind kind : SearchPanelContent::drawnKinds(m_hit.kinds))
        description << SearchQuery::label(kind);
    if (!m_hit.snippet.isEmpty())
        description << m_hit.snippet;
    setAccessibleDescription(description.join(QStringLiteral(", ")));
}

qreal SearchHitRow::mainWidth(int rowWidth) const
{
    return std::max<qreal>(20, rowWidth - 2 * paddingH - dateWidth - columnSpacing);
}

const QTextLayout &SearchHitRow::snippetLayout(qreal width) const
{
    if (m_snippet && m_snippetWidth == width)
        return *m_snippet;
    m_snippet = std::make_unique<QTextLayout>(m_hit.snippet, snippetFont());
    m_snippet->setFormats(emphasis(m_snippetEmphasis));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_snippet->setTextOption(option);
    m_snippet->setCacheEnabled(true);
    m_snippet->beginLayout();
    qreal y = 0;
    m_snippetTruncated = false;
    for (int i = 0;; ++i) {
        QTextLine line = m_snippet->createLine();
        if (!line.isValid())
            break;
        if (i == snippetLines) {
            // A third line means the second is cut short with an ellipsis.
            line.setLineWidth(width);
            line.setPosition(QPointF(0, 1e6));
            m_snippetTruncated = true;
            break;
        }
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    m_snippet->endLayout();
    m_snippetWidth = width;
    return *m_snippet;
}

qreal SearchHitRow::snippetHeight(qreal width) const
{
    if (m_hit.snippet.isEmpty())
        return 0;
    const QTextLayout &layout = snippetLayout(width);
    qreal height = 0;
    for (int i = 0; i < std::min(layout.lineCount(), snippetLines); ++i)
        height += layout.lineAt(i).height();
    return std::ceil(height);
}

int SearchHitRow::heightForWidth(int width) const
{
    qreal main = titleLineHeight();
    if (!m_hit.snippet.isEmpty())
        main += lineSpacing + snippetHeight(mainWidth(width));
    return int(std::ceil(2 * paddingV + std::max(main, dateColumnHeight())));
}

QSize SearchHitRow::sizeHint() const
{
    const int width = 320;
    return {width, heightForWidth(width)};
}

QSize SearchHitRow::minimumSizeHint() const
{
    return {int(2 * paddingH + dateWidth + columnSpacing + 40), heightForWidth(width() > 0 ? width() : 320)};
}

void SearchHitRow::paintEvent(QPaintEvent *)
{
    const Theme &theme = Theme::shared();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    if (isHighlighted() || m_selected)
        painter.fillPath(shape, theme.color(Theme::Color::label, 0.06));

    // The date column and the title share their first baseline.
    const qreal baseline = paddingV + titleAscent();
    const QColor secondary = theme.color(Theme::Color::secondaryLabel);
    painter.setPen(secondary);
    painter.setFont(dateFont());
    QFontMetricsF dateMetrics(dateFont());
    painter.drawText(QPointF(paddingH, baseline),
                     dateMetrics.elidedText(SearchPanelContent::dateLine(m_hit.at), Qt::ElideRight, dateWidth));
    painter.setFont(weekdayFont());
    QFontMetricsF weekdayMetrics(weekdayFont());
    painter.drawText(QPointF(paddingH, baseline + dateMetrics.descent() + lineSpacing + weekdayMetrics.ascent()),
                     SearchPanelContent::weekdayLine(m_hit.at));

    // The title, then the kind icons right after it; a long title is cut
    // with an ellipsis so the icons stay.
    const qreal left = paddingH + dateWidth + columnSpacing;
    const qreal width = mainWidth(this->width());
    const QList<SearchIndex::Kind> kinds = SearchPanelContent::drawnKinds(m_hit.kinds);
    const qreal iconSide = Glyph::symbolSide(iconPointSize);
    const qreal iconsWidth = kinds.isEmpty() ? 0 : kinds.size() * (iconSide + iconSpacing);

    QTextLayout title(m_hit.title, titleFont());
    title.setFormats(emphasis(m_titleEmphasis));
    QTextOption noWrap;
    noWrap.setWrapMode(QTextOption::NoWrap);
    title.setTextOption(noWrap);
    title.beginLayout();
    QTextLine titleLine = title.createLine();
    if (titleLine.isValid())
        titleLine.setLineWidth(1e6);
    title.endLayout();
    const qreal natural = titleLine.isValid() ? titleLine.naturalTextWidth() : 0;
    const qreal titleRoom = std::max<qreal>(0, width - iconsWidth);
    const qreal titleTop = baseline - (titleLine.isValid() ? titleLine.ascent() : 0);
    painter.setPen(theme.color(Theme::Color::label));
    qreal titleEnd = left + natural;
    if (natural <= titleRoom) {
        title.draw(&painter, QPointF(left, titleTop));
    } else {
        QFontMetricsF metrics(titleFont());
        const QString ellipsis(QChar(0x2026));
        const qreal cut = std::max<qreal>(0, titleRoom - metrics.horizontalAdvance(ellipsis));
        // Cut at a character boundary so no half glyph shows.
        const int cursor = titleLine.xToCursor(cut, QTextLine::CursorBetweenCharacters);
        const qreal cutX = titleLine.cursorToX(cursor);
        painter.save();
        painter.setClipRect(QRectF(left, 0, std::min(cutX, cut), height()));
        title.draw(&painter, QPointF(left, titleTop));
        painter.restore();
        painter.setFont(titleFont());
        painter.drawText(QPointF(left + std::min(cutX, cut), baseline), ellipsis);
        titleEnd = left + std::min(cutX, cut) + metrics.horizontalAdvance(ellipsis);
    }

    m_iconRects.clear();
    qreal x = titleEnd + iconSpacing;
    const qreal iconCentre = baseline - QFontMetricsF(titleFont()).ascent() / 2 + 1;
    for (SearchIndex::Kind kind : kinds) {
        const QRectF box(x, iconCentre - iconSide / 2, iconSide, iconSide);
        const QColor tint = SearchPanelContent::usesUserColor(kind) ? NoteStyle::userColor() : secondary;
        Glyph::paint(painter, SearchPanelContent::kindSymbol(kind), box, iconPointSize, tint);
        m_iconRects.push_back(box);
        x += iconSide + iconSpacing;
    }

    if (!m_hit.snippet.isEmpty()) {
        const QTextLayout &snippet = snippetLayout(width);
        const QPointF origin(left, paddingV + titleLineHeight() + lineSpacing);
        painter.setPen(secondary);
        const int lines = std::min(snippet.lineCount(), snippetLines);
        if (!m_snippetTruncated) {
            for (int i = 0; i < lines; ++i)
                snippet.lineAt(i).draw(&painter, origin);
        } else {
            for (int i = 0; i < lines - 1; ++i)
                snippet.lineAt(i).draw(&painter, origin);
            // The last shown line ends in an ellipsis.
            const QTextLine last = snippet.lineAt(lines - 1);
            QFontMetricsF metrics(snippetFont());
            const QString ellipsis(QChar(0x2026));
            const qreal room = std::min(last.naturalTextWidth(), width - metrics.horizontalAdvance(ellipsis));
            const int cursor = last.xToCursor(room, QTextLine::CursorBetweenCharacters);
            const qreal cutX = std::min(room, last.cursorToX(cursor));
            painter.save();
            painter.setClipRect(QRectF(origin.x(), origin.y() + last.y(), cutX, last.height()));
            last.draw(&painter, origin);
            painter.restore();
            painter.setFont(snippetFont());
            painter.drawText(QPointF(origin.x() + cutX, origin.y() + last.y() + last.ascent()), ellipsis);
        }
    }

    paintFocusRing(painter, shape);
}

bool SearchHitRow::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QList<SearchIndex::Kind> kinds = SearchPanelContent::drawnKinds(m_hit.kinds);
        for (size_t i = 0; i < m_iconRects.size() && i < size_t(kinds.size()); ++i) {
            if (m_iconRects[i].adjusted(-2, -2, 2, 2).contains(help->pos())) {
                QToolTip::showText(help->globalPos(), SearchQuery::label(kinds[qsizetype(i)]), this,
                                   m_iconRects[i].toAlignedRect());
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return HoverButton::event(event);
}
