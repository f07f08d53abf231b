/*
 * Works out a prep-note card's content from the optional prep state, the key's presence and the
 * user's edit, all passed in by the caller. A missing state means no note was asked for, and it
 * leads to the two empty kinds and to generating on expand. The rest formats texts, splits and
 * wraps the footer line, and builds the identity and the context of a rating.
 */
#include "Presentation/PrepNoteCardContent.h"

#include "Support/AppSettings.h"
#include "Support/Log.h"

#include <charconv>

PrepNoteCardContent::Kind PrepNoteCardContent::choose(bool hasKavriKey, const std::optional<PrepState> &state)
{
    if (!hasKavriKey && !state)
        return Kind::notConfigured;
    if (!state)
        return Kind::noNote;
    switch (state->kind()) {
    case PrepState::Kind::ready:
        return Kind::ready;
    case PrepState::Kind::failed:
        return Kind::failed;
    // Leaves the switch for the return below it, which also covers a value outside the listed
    // kinds.
    case PrepState::Kind::loading:
        break;
    }
    return Kind::loading;
}

bool PrepNoteCardContent::showsHeaderButtons(const std::optional<PrepState> &state)
{
    return state && state->isReady() && state->note();
}

bool PrepNoteCardContent::ensuresBriefs(const std::optional<PrepState> &state)
{
    return state.has_value();
}

// A failed or loading state also counts as a state, so folding and unfolding a meeting does not
// start another request.
bool PrepNoteCardContent::generatesOnExpand(bool expandedNow, bool hasKavriKey, const std::optional<PrepState> &state)
{
    return expandedNow && hasKavriKey && !state;
}

bool PrepNoteCardContent::editorAboveGenerate(bool edited)
{
    return edited;
}

// The presence of an edit decides, not its text: an edit emptied by the user hands on an empty
// text, not the generated one.
QString PrepNoteCardContent::sharedText(const QString &noteText, const std::optional<NoteEdit> &edit)
{
    return edit ? edit->text : noteText;
}

QString PrepNoteCardContent::regenerateHelp(bool edited)
{
    return edited ? tr("Regenerate (your edits are kept)") : tr("Regenerate");
}

// This has two spaces on each side of the dot, while footerPieces splits at a dot with one; the
// spaces left over are trimmed there.
const QString &PrepNoteCardContent::editedSeparator()
{
    static const QString separator = QStringLiteral("  \u00B7  ");
    return separator;
}

QString PrepNoteCardContent::editedMarker(const QDateTime &editedAt, const QTimeZone &zone, const QLocale &locale)
{
    return editedSeparator() + editedText(editedAt, zone, locale);
}

QString PrepNoteCardContent::editedText(const QDateTime &editedAt, const QTimeZone &zone, const QLocale &locale)
{
    const QString time = locale.toString(editedAt.toTimeZone(zone).time(), QLocale::ShortFormat);
    return tr("Edited %1").arg(time);
}

QStringList PrepNoteCardContent::footerPieces(const QString &summary)
{
    QStringList pieces = summary.split(QStringLiteral(" \u00B7 "));
    // Trimming comes before the removal, so that a piece of only spaces becomes empty and is
    // dropped too. An empty summary therefore gives an empty list, not one empty piece.
    for (QString &piece : pieces)
        piece = piece.trimmed();
    pieces.removeAll(QString());
    return pieces;
}

// Fills lines greedily, in order. Widths 50, 40, 30 with gaps 0, 10, 10 in a width of 100: the
// second piece ends at 50 + 10 + 40 = 100 and still fits, the third would need 140 and starts a
// new line, giving {0, 1} and {2}. No widths give no lines.
QList<QList<int>> PrepNoteCardContent::separatedLines(const QList<qreal> &widths, const QList<qreal> &gaps, qreal width)
{
    QList<QList<int>> lines;
    qreal used = 0;
    for (int i = 0; i < widths.size(); ++i) {
        // A gap missing from the list counts as 0, so a shorter list of gaps is not read past its
        // end.
        const qreal gap = i < gaps.size() ? gaps[i] : 0;
        if (!lines.isEmpty() && !lines.last().isEmpty() && used + gap + widths[i] <= width) {
            lines.last().append(i);
            used += gap + widths[i];
            continue;
        }
        lines.append(QList<int>{i});
        // The gap is left out here, because the separator before the first piece of a line is not
        // drawn.
        used = widths[i];
    }
    return lines;
}

QList<qreal> PrepNoteCardContent::loadingPhases(bool reduceMotion)
{
    if (reduceMotion)
        return {0.8};
    return {0.35, 0.8};
}

QString PrepNoteCardContent::loadingText()
{
    return QStringLiteral("The meeting context is being prepared from related emails and Slack threads so you can walk "
                          "in knowing who cares about what and what was decided last.");
}

QString PrepNoteCardContent::ratingIdentity(const QString &meetingID, const QDateTime &generatedAt)
{
    const double seconds = double(generatedAt.toMSecsSinceEpoch()) / 1000.0;
    char buffer[64];
    // std::to_chars ignores the locale and writes the shortest digits that read back as the same
    // double, so equal times give equal identities. 64 bytes are ample for that form, and
    // result.ptr marks its end, as no terminating zero is written.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    QString number = QString::fromLatin1(buffer, result.ptr - buffer);
    // A whole number still reads as a double ("1714636800.0").
    if (!number.contains(QLatin1Char('.')) && !number.contains(QLatin1Char('e')) && !number.contains(QLatin1Char('n'))
        && !number.contains(QLatin1Char('i')))
        number += QStringLiteral(".0");
    return meetingID + QLatin1Char('|') + number;
}

FeedbackContext PrepNoteCardContent::ratingContext(const PrepNote &note, const Meeting &meeting, bool edited,
                                                   RatedFrom from, const QDateTime &now, const UserDefaults &settings)
{
    const auto truth = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    // Whole minutes, truncated toward zero (a note from the future gives zero or less).
    const qint64 ageSeconds = note.generatedAt.secsTo(now);
    FeedbackContext context;
    // Fields are text, so counts and flags are converted here. A note without a people list and
    // one with an empty list both report 0, and a meeting that ends exactly now is not past yet.
    context.feature = QStringLiteral("prep");
    context.fields = {
        {QStringLiteral("meeting"), Log::ref(meeting.id)},
        {QStringLiteral("prompt.version"), note.version},
        {QStringLiteral("model"), AppSettings::kavriModel(settings)},
        {QStringLiteral("emails"), QString::number(note.emailCount)},
        {QStringLiteral("slack"), QString::number(note.slackCount)},
        {QStringLiteral("sources"), QString::number(qsizetype(note.sources.size()))},
        {QStringLiteral("people"), QString::number(note.people ? qsizetype(note.people->size()) : 0)},
        {QStringLiteral("since_last"), truth(note.sinceLast.has_value())},
        {QStringLiteral("warnings"), QString::number(note.warnings.size())},
        {QStringLiteral("edited"), truth(edited)},
        {QStringLiteral("age_min"), QString::number(ageSeconds / 60)},
        {QStringLiteral("meeting.past"), truth(meeting.end < now)},
        {QStringLiteral("from"), from == RatedFrom::note ? QStringLiteral("note") : QStringLiteral("preview")},
    };
    return context;
}
