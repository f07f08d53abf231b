#include "Presentation/MenuBarTitle.h"

#include "Support/TextCut.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <cmath>
#include <vector>

namespace {

constexpr qint64 liveGivesWayAfterMs = 600 * 1000;
constexpr qint64 countdownMs = 600 * 1000;

bool isCandidate(const Meeting &meeting, const QDateTime &now)
{
    return meeting.isAttended() && meeting.end > now;
}

QRegularExpression pattern(const QString &source)
{
    return QRegularExpression(source, QRegularExpression::UseUnicodePropertiesOption);
}

// Every grapheme boundary after the start, in order (the end included).
std::vector<qsizetype> characterEnds(const QString &text)
{
    std::vector<qsizetype> ends;
    if (text.isEmpty())
        return ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary())
        ends.push_back(at);
    return ends;
}

} // namespace

MenuBarTitle MenuBarTitle::resolve(const std::vector<Meeting> &meetings, const QDateTime &now, double handoff)
{
    const Meeting *live = nullptr;
    const Meeting *next = nullptr;
    for (const Meeting &meeting : meetings) {
        if (!isCandidate(meeting, now))
            continue;
        if (!live && meeting.start <= now)
            live = &meeting;
        if (!next && meeting.start > now)
            next = &meeting;
    }
    if (!next)
        return live ? MenuBarTitle::meeting(*live, true) : MenuBarTitle::free();
    if (!live)
        return MenuBarTitle::meeting(*next, false);
    const double untilNext = double(now.msecsTo(next->start)) / 1000.0;
    const bool liveIsOld = live->start.msecsTo(now) >= liveGivesWayAfterMs;
    if (untilNext <= handoff || liveIsOld)
        return MenuBarTitle::meeting(*next, false);
    return MenuBarTitle::meeting(*live, true);
}

std::optional<QString> MenuBarTitle::text(const WidthMeasure &measure, const QTimeZone &zone) const
{
    if (!m_meeting)
        return std::nullopt;
    const QString title = shorten(m_meeting->title, measure);
    if (m_isLive)
        return QCoreApplication::translate("MenuBarTitle", "Now ·") + u' ' + title;
    return clockTime(m_meeting->start, zone) + u' ' + title;
}

std::optional<int> MenuBarTitle::minutesUntilStart(const QDateTime &now) const
{
    if (!m_meeting || m_isLive)
        return std::nullopt;
    const qint64 ms = now.msecsTo(m_meeting->start);
    if (ms <= 0 || ms > countdownMs)
        return std::nullopt;
    return int(std::ceil(double(ms) / 60000.0));
}

std::optional<QString> MenuBarTitle::text(const QDateTime &now, const WidthMeasure &measure, const QTimeZone &zone) const
{
    if (const auto minutes = minutesUntilStart(now)) {
        return QCoreApplication::translate("MenuBarTitle", "%1 min").arg(qlonglong(*minutes)) + u' '
            + shorten(m_meeting->title, measure);
    }
    return text(measure, zone);
}

QString MenuBarTitle::clockTime(const QDateTime &time, const QTimeZone &zone)
{
    const QTime local = time.toTimeZone(zone).time();
    int hour = local.isValid() ? local.hour() % 12 : 0;
    if (hour == 0)
        hour = 12;
    return QString::asprintf("%d:%02d", hour, local.isValid() ? local.minute() : 0);
}

QString MenuBarTitle::shorten(const QString &title, const WidthMeasure &measure)
{
    static const QRegularExpression bracketTag = pattern(QStringLiteral("\\s*[\\[【][^\\]】]*[\\]】]"));
    static const QRegularExpression trailingParenthesis = pattern(QStringLiteral("\\s*[\\(（][^\\)）]*[\\)）]\\s*$"));
    static const QRegularExpression parenthesis = pattern(QStringLiteral("[\\(（]([^\\)）]*)[\\)）]"));
    static const QRegularExpression whiteSpace = pattern(QStringLiteral("\\s+"));

    // A title is outside input and may be very long, its start invisible
    // (zero-width characters take no room): no width can show more than a
    // small part of it, so it is cut by characters before any pattern or
    // measure reads it, and a cut title always ends with the ellipsis.
    const QString head = TextCut::prefix(TextCut::leadingUnits(title, longestTitle * 4), longestTitle);
    const bool cut = head.size() < title.size();

    QString text = head;
    text.remove(bracketTag);
    const QRegularExpressionMatch trailing = trailingParenthesis.match(text);
    if (trailing.hasMatch())
        text.remove(trailing.capturedStart(), trailing.capturedLength());
    text.replace(parenthesis, QStringLiteral("\\1"));
    text.replace(whiteSpace, QStringLiteral(" "));
    text = text.trimmed();
    if (text.isEmpty())
        text = head.trimmed();

    if (!cut && measure(text) <= maxTitleWidth)
        return text;
    const QString ellipsis = QStringLiteral("…");
    // Widths grow with the text, so when a prefix of a few hundred characters
    // is already too wide no longer prefix can fit: start cutting there.
    constexpr qsizetype longTitle = 256;
    if (TextCut::characterCount(text) > longTitle) {
        const QString head = TextCut::prefix(text, longTitle);
        if (measure(head.trimmed() + ellipsis) > maxTitleWidth)
            text = head;
    }
    // The longest prefix, whole characters only, that fits with the ellipsis.
    // Width grows with the prefix, so the prefixes that fit come first and a
    // binary search finds the last of them in a few measures, however many
    // characters (invisible ones included) the title holds.
    const std::vector<qsizetype> ends = characterEnds(text);
    const auto fits = [&](size_t count) { return measure(text.left(ends[count - 1]).trimmed() + ellipsis) <= maxTitleWidth; };
    size_t fitting = 0; // prefixes of up to this many characters are known to fit
    size_t tooWide = ends.size() + 1; // and of this many or more known not to
    while (tooWide - fitting > 1) {
        const size_t middle = fitting + (tooWide - fitting) / 2;
        if (fits(middle))
            fitting = middle;
        else
            tooWide = middle;
    }
    const QString kept = fitting == 0 ? QString() : text.left(ends[fitting - 1]);
    return kept.trimmed() + ellipsis;
}

MenuBarTitle::WidthMeasure MenuBarTitle::systemFontMeasure()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // No font database without a GUI application: a rough average width.
        return [](const QString &text) { return qreal(TextCut::characterCount(text)) * 7.0; };
    }
    const QFontMetricsF metrics(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    return [metrics](const QString &text) { return metrics.horizontalAdvance(text); };
}
