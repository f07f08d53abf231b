/*
 * Measures and paints one search result: date and weekday on the left, the title with its kind
 * icons and at most two snippet lines on the right. setHit stores the result, and refreshTexts
 * derives the strings and highlight ranges from it and drops the cached layouts. heightForWidth
 * and paintEvent then shape text on demand through the same getters, so the measured lines are the
 * drawn ones. A change to the texts or fonts has to go through forgetLayouts, or stale layouts and
 * heights stay in use. paintEvent also records where the icons are, which the tooltips in event
 * rely on.
 */
#include "Views/Search/SearchHitRow.h"

#include "Presentation/NoteStyle.h"
#include "Presentation/SearchPanelContent.h"
#include "Presentation/Theme.h"
#include "Services/Search/SearchQuery.h"
#include "Views/Shared/Glyph.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolTip>

#include <cmath>
#include <optional>

namespace {

constexpr qreal hitPaddingH = 8;
constexpr qreal hitPaddingV = 6;
constexpr qreal dateWidth = 56;
constexpr qreal columnSpacing = 8;
constexpr qreal hitLineSpacing = 2;
constexpr qreal iconSpacing = 4;
constexpr qreal iconPointSize = 10;
constexpr int snippetLines = 2;
// Widths whose snippet wrapping a row keeps (the layout's hint width, the column's width, a resize).
constexpr size_t keptSnippetWidths = 3;

// The fonts of a row and the measures drawn from them. Every row shares
// them; they are made again when the application's font changes.
struct RowFonts {
    // Members are initialised in the order of their declaration, so each font has to stay declared
    // above the metrics built from it.
    explicit RowFonts(const QFont &base)
        : base(base), title(Theme::font(13, QFont::Medium)), snippet(Theme::font(11)),
          emphasis(Theme::font(12, QFont::Bold)),
          // The system sans fonts draw digits of one width by default, which
          // keeps the numbers of a column aligned.
          date(Theme::font(11, QFont::Medium)), weekday(Theme::font(10)), titleMetrics(title),
          snippetMetrics(snippet), dateMetrics(date), weekdayMetrics(weekday)
    {
        const QFontMetricsF emphasisMetrics(emphasis);
        // The title line is as tall as its tallest font.
        titleLineHeight = std::ceil(std::max(titleMetrics.height(), emphasisMetrics.height()));
        // The larger ascent leaves room above the baseline for plain and emphasised words alike.
        titleAscent = std::max(titleMetrics.ascent(), emphasisMetrics.ascent());
        // A date line of 14, the gap of 2 and a weekday line of 12 make 28.
        dateColumnHeight = std::ceil(dateMetrics.height() + hitLineSpacing + weekdayMetrics.height());
        titleEllipsis = titleMetrics.horizontalAdvance(ellipsis);
        snippetEllipsis = snippetMetrics.horizontalAdvance(ellipsis);
    }

    const QString ellipsis = QString(QChar(0x2026));
    QFont base;
    QFont title;
    QFont snippet;
    QFont emphasis;
    QFont date;
    QFont weekday;
    QFontMetricsF titleMetrics;
    QFontMetricsF snippetMetrics;
    QFontMetricsF dateMetrics;
    QFontMetricsF weekdayMetrics;
    qreal titleLineHeight = 0;
    qreal titleAscent = 0;
    qreal dateColumnHeight = 0;
    qreal titleEllipsis = 0;
    qreal snippetEllipsis = 0;
};

const RowFonts &rowFonts()
{
    static std::optional<RowFonts> fonts;
    const QFont base = QGuiApplication::font();
    // The font's resolve mask, which records the attributes set explicitly, is compared too.
    // emplace destroys the old set, so callers fetch the reference anew instead of keeping it
    // across font changes.
    if (!fonts || !(fonts->base == base) || fonts->base.resolveMask() != base.resolveMask())
        fonts.emplace(base);
    return *fonts;
}

// Turns highlight ranges into format runs for a text layout. A run replaces the font as well as
// the colour, so a match is 12-point bold both in the 13-point title and in the 11-point snippet.
// It can therefore change where a snippet wraps and how tall its lines are.
QList<QTextLayout::FormatRange> emphasis(const QList<SearchHighlight::Range> &ranges, const QColor &color)
{
    QTextCharFormat format;
    format.setFont(rowFonts().emphasis);
    format.setForeground(color);
    QList<QTextLayout::FormatRange> out;
    for (const auto &range : ranges)
        out.append({int(range.start), int(range.length), format});
    return out;
}

} // namespace

SearchHitRow::SearchHitRow(const SearchIndex::Hit &hit, const QStringList &terms, QWidget *parent)
    : HoverButton(parent), m_hit(hit), m_terms(terms)
{
    setFocusPolicy(Qt::NoFocus); // the search field keeps the keyboard; arrows select rows
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Makes layouts ask heightForWidth, since a narrower row may need a second snippet line.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    refreshTexts();
}

SearchHitRow::~SearchHitRow() = default;

// An unchanged result returns early and keeps its shaped text, so repeating the same results costs
// no new layout.
void SearchHitRow::setHit(const SearchIndex::Hit &hit, const QStringList &terms)
{
    if (hit == m_hit && terms == m_terms)
        return;
    // Has to be worked out before m_hit is overwritten, as it compares the old snippet with the
    // new one.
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

// Rebuilds everything derived from the result and the search terms. The layouts are dropped here
// because they hold the previous text and emphasis.
void SearchHitRow::refreshTexts()
{
    m_titleEmphasis = SearchHighlight::ranges(m_hit.title, m_terms);
    m_snippetEmphasis = SearchHighlight::ranges(m_hit.snippet, m_terms);
    m_dateLine = SearchPanelContent::dateLine(m_hit.at);
    m_weekdayLine = SearchPanelContent::weekdayLine(m_hit.at);
    m_drawnKinds = SearchPanelContent::drawnKinds(m_hit.kinds);
    forgetLayouts();
    setAccessibleName(m_hit.title);
    QStringList description;
    description << m_dateLine;
    for (SearchIndex::Kind kind : std::as_const(m_drawnKinds))
        description << SearchQuery::label(kind);
    // An empty snippet is left out so the joined description does not end in a stray comma.
    if (!m_hit.snippet.isEmpty())
        description << m_hit.snippet;
    setAccessibleDescription(description.join(QStringLiteral(", ")));
}

// The three caches go together: heights are computed from shaped snippets, and both depend on the
// texts and fonts. References returned by the layout getters are invalid afterwards.
void SearchHitRow::forgetLayouts()
{
    m_snippets.clear();
    m_heights.clear();
    m_title.reset();
}

// Both layout getters call this first, so a theme change is noticed at the next use. Heights are
// kept, because colour does not alter measures. In paintEvent the title's reference survives the
// later snippet call, since titleLayout has already taken over the colour.
void SearchHitRow::followEmphasisColor() const
{
    const QColor color = Theme::shared().color(Theme::Color::label);
    if (color == m_emphasisColor)
        return;
    // The emphasis is drawn in the label colour, which is part of the shaped text.
    m_emphasisColor = color;
    m_snippets.clear();
    m_title.reset();
}

// A row of 320 leaves 320 - 16 - 56 - 8 = 240 for the title and snippet. The floor of 20 keeps the
// wrapping width positive in very narrow rows.
qreal SearchHitRow::mainWidth(int rowWidth) const
{
    return std::max<qreal>(20, rowWidth - 2 * hitPaddingH - dateWidth - columnSpacing);
}

// Returns the snippet shaped for one width, from the cache where possible. The reference holds
// only until a call that adds or drops an entry, so it should be used at once.
const SearchHitRow::Snippet &SearchHitRow::snippetLayout(qreal width) const
{
    followEmphasisColor();
    for (const Snippet &kept : m_snippets)
        if (kept.width == width)
            return kept;
    // The entry added first is dropped, however recently it was used: with 240, 300 and 310 kept,
    // asking for 320 drops 240.
    if (m_snippets.size() >= keptSnippetWidths)
        m_snippets.erase(m_snippets.begin());
    Snippet &snippet = m_snippets.emplace_back();
    snippet.width = width;
    snippet.layout = std::make_unique<QTextLayout>(m_hit.snippet, rowFonts().snippet);
    QTextLayout &layout = *snippet.layout;
    layout.setFormats(emphasis(m_snippetEmphasis, m_emphasisColor));
    QTextOption option;
    // A word longer than a whole line is broken inside, so a long unbroken string cannot run past
    // the column.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    qreal y = 0;
    for (int i = 0;; ++i) {
        // An invalid line means the text is used up, so a short snippet ends the loop with one or
        // two lines and is not marked as truncated.
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        if (i == snippetLines) {
            // A third line means the second is cut short with an ellipsis.
            line.setLineWidth(width);
            // The extra line stays in the layout but is parked far below. Measuring and painting
            // both limit lineCount to two, so it is neither counted nor drawn.
            line.setPosition(QPointF(0, 1e6));
            snippet.truncated = true;
            break;
        }
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return snippet;
}

qreal SearchHitRow::snippetHeight(qreal width) const
{
    if (m_hit.snippet.isEmpty())
        return 0;
    const QTextLayout &layout = *snippetLayout(width).layout;
    qreal height = 0;
    for (int i = 0; i < std::min(layout.lineCount(), snippetLines); ++i)
        height += layout.lineAt(i).height();
    return std::ceil(height);
}

// Shapes the title as one line without a width limit, so its natural width is known and paintEvent
// can decide whether to cut it. The layout does not depend on the row's width, and one cached copy
// serves every size.
const QTextLayout &SearchHitRow::titleLayout() const
{
    followEmphasisColor();
    if (m_title)
        return *m_title;
    m_title = std::make_unique<QTextLayout>(m_hit.title, rowFonts().title);
    m_title->setFormats(emphasis(m_titleEmphasis, m_emphasisColor));
    QTextOption noWrap;
    noWrap.setWrapMode(QTextOption::NoWrap);
    m_title->setTextOption(noWrap);
    m_title->setCacheEnabled(true);
    m_title->beginLayout();
    QTextLine line = m_title->createLine();
    if (line.isValid())
        line.setLineWidth(1e6);
    m_title->endLayout();
    return *m_title;
}

// The taller of the two columns decides. With a title line of 17, a snippet of 28 and a date
// column of 28, the height is 12 + (17 + 2 + 28) = 59; without a snippet it is 12 + 28 = 40.
int SearchHitRow::heightForWidth(int width) const
{
    const auto known = m_heights.constFind(width);
    if (known != m_heights.cend())
        return *known;
    const RowFonts &fonts = rowFonts();
    qreal main = fonts.titleLineHeight;
    if (!m_hit.snippet.isEmpty())
        main += hitLineSpacing + snippetHeight(mainWidth(width));
    const int height = int(std::ceil(2 * hitPaddingV + std::max(main, fonts.dateColumnHeight)));
    m_heights.insert(width, height);
    return height;
}

QSize SearchHitRow::sizeHint() const
{
    const int width = 320;
    return {width, heightForWidth(width)};
}

QSize SearchHitRow::minimumSizeHint() const
{
    // The narrowest row leaves 40 for the title: 16 + 56 + 8 + 40 = 120. Until the widget has been
    // given a size, its width() is only a default, so the height is worked out for the hint's 320.
    return {int(2 * hitPaddingH + dateWidth + columnSpacing + 40), heightForWidth(testAttribute(Qt::WA_Resized) ? width() : 320)};
}

void SearchHitRow::changeEvent(QEvent *event)
{
    // The texts' measures follow the font; the date lines follow the locale.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange ||
        event->type() == QEvent::StyleChange) {
        // Cached heights are in the old font's measures, so the layout also has to be told to ask
        // again.
        forgetLayouts();
        updateGeometry();
    } else if (event->type() == QEvent::LocaleChange) {
        refreshTexts();
        update();
    }
    HoverButton::changeEvent(event);
}

void SearchHitRow::paintEvent(QPaintEvent *)
{
    const Theme &theme = Theme::shared();
    const RowFonts &fonts = rowFonts();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    if (isHighlighted() || m_selected)
        painter.fillPath(shape, theme.color(Theme::Color::label, 0.06));

    // The date column and the title share their first baseline.
    const qreal baseline = hitPaddingV + fonts.titleAscent;
    const QColor secondary = theme.color(Theme::Color::secondaryLabel);
    painter.setPen(secondary);
    painter.setFont(fonts.date);
    // Cut to the column's 56 so that a long date cannot run into the title.
    painter.drawText(QPointF(hitPaddingH, baseline), fonts.dateMetrics.elidedText(m_dateLine, Qt::ElideRight, dateWidth));
    painter.setFont(fonts.weekday);
    painter.drawText(
        QPointF(hitPaddingH, baseline + fonts.dateMetrics.descent() + hitLineSpacing + fonts.weekdayMetrics.ascent()),
        m_weekdayLine);

    // The title, then the kind icons right after it; a long title is cut
    // with an ellipsis so the icons stay.
    const qreal left = hitPaddingH + dateWidth + columnSpacing;
    const qreal width = mainWidth(this->width());
    const qreal iconSide = Glyph::symbolSide(iconPointSize);
    // Each icon counts with the gap before it: two icons of side 12 take 2 * (12 + 4) = 32, which
    // leaves 208 of 240 for the title.
    const qreal iconsWidth = m_drawnKinds.isEmpty() ? 0 : m_drawnKinds.size() * (iconSide + iconSpacing);

    const QTextLayout &title = titleLayout();
    const QTextLine titleLine = title.lineCount() > 0 ? title.lineAt(0) : QTextLine();
    const qreal natural = titleLine.isValid() ? titleLine.naturalTextWidth() : 0;
    const qreal titleRoom = std::max<qreal>(0, width - iconsWidth);
    // A layout is drawn from its top, so the line's own ascent is subtracted to put its baseline
    // on the date's, whichever fonts the title mixes.
    const qreal titleTop = baseline - (titleLine.isValid() ? titleLine.ascent() : 0);
    painter.setPen(theme.color(Theme::Color::label));
    qreal titleEnd = left + natural;
    if (natural <= titleRoom) {
        title.draw(&painter, QPointF(left, titleTop));
    } else {
        // With room for 208 and an ellipsis of 10, the text may reach 198. If the nearest
        // character boundary is at 195, the ellipsis starts there and the title ends at 205. A
        // boundary beyond 198 is limited to 198 by the std::min below.
        const qreal cut = std::max<qreal>(0, titleRoom - fonts.titleEllipsis);
        // Cut at a character boundary so no half glyph shows.
        const int cursor = titleLine.xToCursor(cut, QTextLine::CursorBetweenCharacters);
        const qreal cutX = titleLine.cursorToX(cursor);
        painter.save();
        painter.setClipRect(QRectF(left, 0, std::min(cutX, cut), height()));
        title.draw(&painter, QPointF(left, titleTop));
        painter.restore();
        painter.setFont(fonts.title);
        painter.drawText(QPointF(left + std::min(cutX, cut), baseline), fonts.ellipsis);
        titleEnd = left + std::min(cutX, cut) + fonts.titleEllipsis;
    }

    // Refilled on each paint in the order of m_drawnKinds, which lets event pair a rectangle with
    // its kind by index.
    m_iconRects.clear();
    qreal x = titleEnd + iconSpacing;
    // Half the ascent above the baseline, moved down by one: with an ascent of 13, the icons are
    // centred 5.5 above it.
    const qreal iconCentre = baseline - fonts.titleMetrics.ascent() / 2 + 1;
    for (SearchIndex::Kind kind : std::as_const(m_drawnKinds)) {
        const QRectF box(x, iconCentre - iconSide / 2, iconSide, iconSide);
        const QColor tint = SearchPanelContent::usesUserColor(kind) ? NoteStyle::userColor() : secondary;
        Glyph::paint(painter, SearchPanelContent::kindSymbol(kind), box, iconPointSize, tint);
        m_iconRects.push_back(box);
        x += iconSide + iconSpacing;
    }

    if (!m_hit.snippet.isEmpty()) {
        // This is the width heightForWidth measured with, so the row is tall enough for the lines
        // drawn here.
        const Snippet &shaped = snippetLayout(width);
        const QTextLayout &snippet = *shaped.layout;
        const QPointF origin(left, hitPaddingV + fonts.titleLineHeight + hitLineSpacing);
        painter.setPen(secondary);
        const int lines = std::min(snippet.lineCount(), snippetLines);
        if (!shaped.truncated) {
            for (int i = 0; i < lines; ++i)
                snippet.lineAt(i).draw(&painter, origin);
        } else {
            for (int i = 0; i < lines - 1; ++i)
                snippet.lineAt(i).draw(&painter, origin);
            // The last shown line ends in an ellipsis.
            const QTextLine last = snippet.lineAt(lines - 1);
            // At a width of 240 with an ellipsis of 8, a line of 225 is kept whole and the
            // ellipsis follows it directly. A line of 238 has to end by 232, at the character
            // boundary found below or at 232 itself.
            const qreal room = std::min(last.naturalTextWidth(), width - fonts.snippetEllipsis);
            const int cursor = last.xToCursor(room, QTextLine::CursorBetweenCharacters);
            const qreal cutX = std::min(room, last.cursorToX(cursor));
            painter.save();
            // The line can only be drawn whole, so the clip hides what lies beyond the cut. It is
            // lifted again before the ellipsis, which stands outside it.
            painter.setClipRect(QRectF(origin.x(), origin.y() + last.y(), cutX, last.height()));
            last.draw(&painter, origin);
            painter.restore();
            painter.setFont(fonts.snippet);
            painter.drawText(QPointF(origin.x() + cutX, origin.y() + last.y() + last.ascent()), fonts.ellipsis);
        }
    }

    paintFocusRing(painter, shape);
}

// The icons are painted, not widgets of their own, so their tooltips are found by testing the
// pointer against the rectangles of the last paint.
bool SearchHitRow::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QList<SearchIndex::Kind> &kinds = m_drawnKinds;
        // Both sizes are checked because setHit can change the kinds before the next paint refills
        // the rectangles.
        for (size_t i = 0; i < m_iconRects.size() && i < size_t(kinds.size()); ++i) {
            // The margin of 2 on each side shares the gap of 4 between neighbouring icons, so the
            // tip does not drop out between them.
            if (m_iconRects[i].adjusted(-2, -2, 2, 2).contains(help->pos())) {
                // Given the icon's rectangle, Qt hides the tip once the pointer leaves it.
                QToolTip::showText(help->globalPos(), SearchQuery::label(kinds[qsizetype(i)]), this,
                                   m_iconRects[i].toAlignedRect());
                return true;
            }
        }
        // Away from the icons an open tip is taken down, and the ignored event can go on to the
        // parent widget.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return HoverButton::event(event);
}
