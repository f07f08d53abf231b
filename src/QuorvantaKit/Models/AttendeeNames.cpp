/*
 * Builds the readable names of attendees and the one-line summary of who is invited. A display
 * name that is not blank wins; otherwise the name is made from the address by cutting it into
 * pieces and capitalising them. The summary uses the full form for a single attendee and the short
 * form for several, so both paths end in the same fallback.
 */
#include "Models/AttendeeNames.h"

#include "Support/TextCut.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

QStringList nonEmptyPieces(const QString &text, bool (*isSeparator)(QChar))
{
    QStringList pieces;
    QString current;
    for (const QChar c : text) {
        if (isSeparator(c)) {
            if (!current.isEmpty())
                pieces << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // The last piece has no separator after it, so it is added here. Empty pieces are dropped:
    // "a..b" gives "a" and "b".
    if (!current.isEmpty())
        pieces << current;
    return pieces;
}

bool isAt(QChar c) { return c == u'@'; }
bool isLocalSeparator(QChar c) { return c == u'.' || c == u'-' || c == u'_' || c == u'+'; }
// Spaces and tabs separate words of a name; line breaks do not.
bool isBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// The first character (grapheme cluster) upper-cased, the rest unchanged.
QString capitalised(const QString &piece)
{
    const QString first = TextCut::prefix(piece, 1);
    // The rest is cut by the size of the original first character, since upper-casing can lengthen
    // it ("ß" becomes "SS").
    return first.toUpper() + piece.mid(first.size());
}

// Hangul syllables, CJK unified ideographs, Hiragana and Katakana.
bool hasEastAsianLetters(const QString &name)
{
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if ((u >= 0xAC00 && u <= 0xD7A3) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3040 && u <= 0x30FF))
            return true;
    }
    return false;
}

// A name of blanks only counts as absent, so callers fall through to the address.
std::optional<QString> trimmedName(const Attendee &attendee)
{
    if (!attendee.name)
        return std::nullopt;
    const QString trimmed = attendee.name->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

namespace AttendeeNames {

QString emailName(const QString &email, bool firstOnly)
{
    const QStringList parts = nonEmptyPieces(email, isAt);
    const QString local = parts.isEmpty() ? email : parts.first();
    QStringList pieces = nonEmptyPieces(local, isLocalSeparator);
    // A local part made only of separators, such as "+-", leaves no pieces; the whole address is
    // returned so the name is not blank.
    if (pieces.isEmpty())
        return email;
    for (QString &piece : pieces)
        piece = capitalised(piece);
    return firstOnly ? pieces.first() : pieces.join(u' ');
}

QString fullName(const Attendee &attendee)
{
    if (const auto name = trimmedName(attendee))
        return *name;
    return emailName(attendee.email, false);
}

QString shortName(const Attendee &attendee)
{
    if (const auto name = trimmedName(attendee)) {
        // A single matching character anywhere keeps the whole name, because the first word may be
        // just the family name.
        if (hasEastAsianLetters(*name))
            return *name;
        const QStringList words = nonEmptyPieces(*name, isBlank);
        return words.isEmpty() ? *name : words.first();
    }
    return emailName(attendee.email, true);
}

std::optional<QString> summary(const std::vector<Attendee> &attendees, int maxNames)
{
    if (attendees.empty())
        return std::nullopt;
    if (attendees.size() == 1)
        return fullName(attendees.front());
    // A negative limit is raised to 0 before the cast, which would otherwise turn it into a huge
    // count.
    const std::size_t shown = std::min(attendees.size(), std::size_t(std::max(maxNames, 0)));
    QStringList names;
    for (std::size_t k = 0; k < shown; ++k)
        names << shortName(attendees[k]);
    QString line = names.join(QStringLiteral(", "));
    if (attendees.size() > shown) {
        const QString more = QCoreApplication::translate("AttendeeNames", "+%1").arg(qlonglong(attendees.size() - shown));
        // With five attendees and a limit of 2 the line is "Ann, Bob +3"; with a limit of 0 it is
        // just "+5", without a leading space.
        line = line.isEmpty() ? more : line + u' ' + more;
    }
    return line;
}

} // namespace AttendeeNames
