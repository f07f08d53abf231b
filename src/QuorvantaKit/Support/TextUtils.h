#pragma once

#include <QRegularExpression>
#include <QString>

#include <optional>

// Pure text functions that turn mail bodies, event descriptions and other
// HTML-ish outside text into the plain text shown to the user and written
// into prompts. Outside text is only ever read here, never interpreted.
// Every function is safe on any thread.
namespace TextUtils {

// A whole line that is a forwarded-message banner ("---------- Forwarded
// message ---------", its Korean forms, "Begin forwarded message:").
const QRegularExpression &forwardBanner();

// Decodes &nbsp; (to a plain space), &lt;, &gt;, &quot;, &#39;, &#x27;, &apos;
// and, last, &amp;, so an escaped entity is decoded once only. No other entity.
QString decodeEntities(const QString &text);

// HTML to plain text: drops script and style elements and every tag, turns
// line-break tags and block ends into line breaks, decodes entities after the
// tags are gone (so an encoded tag stays literal text), collapses blanks and
// keeps at most one empty line in a row.
QString plainText(const QString &html);

// A mail body without its quoted history: ">" lines are dropped everywhere,
// and from the fourth line on a reply header ends the body, unless a forward
// banner came first, in which case the forwarded message stays whole.
QString stripQuotedReply(const QString &body);

// A letter of any script, or a combining mark.
bool isLetterOrMark(char32_t c);
// A letter, mark or number: what words are made of.
bool isWordCharacter(char32_t c);

// The text without surrounding white space; none when that leaves nothing.
std::optional<QString> trimmedOrNone(const std::optional<QString> &text);

} // namespace TextUtils
