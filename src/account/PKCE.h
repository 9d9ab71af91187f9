#pragma once

#include <QByteArray>
#include <QString>

namespace scryline {

// The proof key of a web sign-in (RFC 7636, method S256).
namespace PKCE {

// 32 bytes from the kernel's random source as base64url text without padding
// (43 characters). Throws AuthenticationError(unavailable) when no random bytes
// can be had.
QString makeVerifier();

// The S256 challenge: base64url without padding of the SHA-256 digest of the
// verifier's UTF-8 bytes (43 characters).
QString challenge(const QString &verifier);

} // namespace PKCE

// RFC 4648 base64url text without "=" padding.
QString base64URLEncodedString(const QByteArray &bytes);

} // namespace scryline
