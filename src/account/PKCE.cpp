#include "account/PKCE.h"

#include "account/AuthenticationError.h"

#include <QCryptographicHash>

#include <sys/random.h>

#include <cerrno>

namespace scryline {

namespace {

constexpr qsizetype verifierByteCount = 32;

// Fills `buffer` from getrandom(2), which blocks only until the kernel's pool is
// first seeded. Interrupted or short reads are continued; any other failure is fatal.
bool fillRandom(QByteArray &buffer)
{
    qsizetype filled = 0;
    while (filled < buffer.size()) {
        const ssize_t got = getrandom(buffer.data() + filled, size_t(buffer.size() - filled), 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        filled += got;
    }
    return true;
}

} // namespace

QString base64URLEncodedString(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

namespace PKCE {

QString makeVerifier()
{
    QByteArray bytes(verifierByteCount, '\0');
    if (!fillRandom(bytes))
        throw AuthenticationError(AuthenticationError::unavailable);
    return base64URLEncodedString(bytes);
}

QString challenge(const QString &verifier)
{
    return base64URLEncodedString(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

} // namespace PKCE

} // namespace scryline
