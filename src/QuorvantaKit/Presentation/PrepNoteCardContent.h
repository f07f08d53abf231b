#pragma once

#include "App/PrepState.h"
#include "Diagnostics/FeedbackContext.h"
#include "Models/Meeting.h"
#include "Models/NoteEdit.h"
#include "Support/UserDefaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

// What a meeting's prep-note card shows for its fields, without a widget:
// which content (by AI availability and prep state), the header's buttons and
// texts, the note text that copy and share hand on, the edited marker of the
// sources line, and the context a thumbs rating of the note carries.
class PrepNoteCardContent {
    Q_DECLARE_TR_FUNCTIONS(PrepNoteCard)
public:
    enum class Kind { notConfigured, noNote, ready, failed, loading };
    // Where a note was rated: on its card or on the hero card's preview.
    enum class RatedFrom { note, preview };

    // The first match decides: no AI and no state → not configured; no state →
    // no note; otherwise the state's own content, whatever the AI availability.
    static Kind choose(bool hasKavriKey, const std::optional<PrepState> &state);

    // The header's rating, share, copy and regenerate buttons: only for a ready note.
    static bool showsHeaderButtons(const std::optional<PrepState> &state);
    // A card with a state (any) asks the model for the people briefs when it shows.
    static bool ensuresBriefs(const std::optional<PrepState> &state);
    // Expanding a meeting makes its note only when none was asked for and the AI is there.
    static bool generatesOnExpand(bool expandedNow, bool hasKavriKey, const std::optional<PrepState> &state);
    // With no note yet, the user's own note sits above "Generate"; an empty field below it.
    static bool editorAboveGenerate(bool edited);

    // What copy and share hand on: the user's edit when there is one, else the generated text.
    static QString sharedText(const QString &noteText, const std::optional<NoteEdit> &edit);
    static QString regenerateHelp(bool edited);

    // "  ·  Edited 3:41 PM": the sources line's tail when the note was edited.
    static QString editedMarker(const QDateTime &editedAt, const QTimeZone &zone = QTimeZone::systemTimeZone(),
                                const QLocale &locale = QLocale());
    // "Edited 3:41 PM": the marker without its separator.
    static QString editedText(const QDateTime &editedAt, const QTimeZone &zone = QTimeZone::systemTimeZone(),
                              const QLocale &locale = QLocale());
    static const QString &editedSeparator();
    // The pieces of the sources line ("From 3 emails", "2 Slack messages",
    // "10:00 AM"), split at its separators.
    static QStringList footerPieces(const QString &summary);
    // The lines of a footer of pieces with a separator between each two: each
    // line holds as many whole pieces as fit in `width` and breaks only
    // between two pieces, where the separator is left out, so that no line
    // starts or ends with one. A piece wider than the line has a line of its
    // own. `widths` are the pieces' widths, `gaps` the widths of the
    // separators before them (the first one unused). Gives each line's pieces.
    static QList<QList<int>> separatedLines(const QList<qreal> &widths, const QList<qreal> &gaps, qreal width);

    // The loading placeholder's opacities, in turn; one resting phase under reduced motion.
    static QList<qreal> loadingPhases(bool reduceMotion);
    static constexpr int loadingStepMs = 800;
    // The sentence the loading placeholder draws as grey bars (never read, not translated).
    static QString loadingText();

    // The rated note's identity: the meeting id, "|" and the generation time in
    // seconds since 1970 as a double in its shortest form ("1714636800.0").
    static QString ratingIdentity(const QString &meetingID, const QDateTime &generatedAt);

    // The context of a rating of `note` ("prep", 13 fields); the model name is
    // read from `settings` at the time of the call.
    static FeedbackContext ratingContext(const PrepNote &note, const Meeting &meeting, bool edited, RatedFrom from,
                                         const QDateTime &now, const UserDefaults &settings = UserDefaults::shared());
};
