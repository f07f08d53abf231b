#pragma once

#include <QString>

// Hides secrets and personal data in the log's texts: bearer, Slack and
// Google tokens, JSON Web Tokens, client secrets and API keys, passwords,
// codes and keys in parameters and JSON members, Basic credentials, API-key
// headers, and the local part of e-mail addresses. Each scrubber runs only on text holding a
// character its matches need, so plain text costs one pass. Any thread.
namespace LogScrubber {

// Every scrubber applied in order.
QString scrub(const QString &text);

} // namespace LogScrubber
