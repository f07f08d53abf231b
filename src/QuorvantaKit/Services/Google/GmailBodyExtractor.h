#pragma once

#include "Services/Google/GmailPart.h"

#include <QByteArray>

// Finds a message's body part and turns its bytes into text in the character
// set its Content-Type names.
namespace GmailBodyExtractor {

// The bytes of a part body as text. The character set comes from the first
// Content-Type header's "charset=" parameter and is decoded through ICU; no
// header, no parameter, an unknown name or bytes that are not valid in that
// character set fall back to UTF-8 with U+FFFD for ill-formed sequences.
// No transfer decoding is done. Never fails. With `whole` false the bytes are
// the start of a longer body: a character cut off at their end is left out
// instead of making the set's decoding fail.
QString decode(const QByteArray &bytes, const std::optional<std::vector<GmailHeader>> &headers, bool whole = true);

// Whether a character-set name from a mail may be looked up: 1 to 64 of
// [A-Za-z0-9._:+-]. Any other name counts as an unknown set.
bool isCharsetName(const QString &name);

// Depth first, parent before children: the decoded text of the first part of
// the wanted type (lower case) that is no attachment and whose base64url data
// decodes; nothing when no part qualifies. With `maxUnits`, only as much of
// the part's data is decoded as that many UTF-16 units take (four bytes each
// at most, in every set but those that switch sets by escape sequences), and
// the text is cut there: a huge body costs no more than the text kept.
std::optional<QString> find(const GmailPart &part, const QString &mimeType, std::optional<qsizetype> maxUnits = std::nullopt);

// Base64url (padding optional, characters outside the alphabet ignored) to bytes; nothing when it gives no bytes.
std::optional<QByteArray> base64URLDecode(const QString &data);

} // namespace GmailBodyExtractor
