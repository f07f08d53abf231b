#pragma once

#include <QString>

// Proof Key for Code Exchange (RFC 7636): random URL-safe strings for code
// verifiers and state values, and the S256 code challenge.
namespace PKCE {

// `bytes` bytes from the system's secure random source, Base64url without
// padding: 32 bytes give 43 characters, 16 bytes give 22.
QString randomURLSafe(int bytes);

// The SHA-256 digest of the verifier's UTF-8 bytes, Base64url without padding.
QString challenge(const QString &verifier);

} // namespace PKCE
