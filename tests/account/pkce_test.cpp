#include "account/PKCE.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QRegularExpression>

using namespace scryline;

namespace {

// RFC 7636, Appendix B.
constexpr unsigned char appendixBVerifierBytes[] = {116, 24, 223, 180, 151, 153, 224, 37, 79, 250, 96, 125, 216, 173,
    187, 186, 22, 212, 37, 77, 105, 214, 191, 240, 91, 88, 5, 88, 83, 132, 141, 121};

TEST(PKCE, MatchesTheRfc7636AppendixBExample)
{
    const QByteArray bytes(reinterpret_cast<const char *>(appendixBVerifierBytes), sizeof appendixBVerifierBytes);
    const QString verifier = base64URLEncodedString(bytes);
    EXPECT_EQ(verifier, QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"));
    EXPECT_EQ(PKCE::challenge(verifier), QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(PKCE, VerifiersAreFresh43CharacterBase64UrlTexts)
{
    const QRegularExpression base64Url(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    const QString first = PKCE::makeVerifier();
    const QString second = PKCE::makeVerifier();
    EXPECT_NE(first, second);
    for (const QString &verifier : {first, second}) {
        EXPECT_TRUE(base64Url.match(verifier).hasMatch()) << verifier.toStdString();
        EXPECT_FALSE(verifier.contains(QLatin1Char('+')) || verifier.contains(QLatin1Char('/'))
            || verifier.contains(QLatin1Char('=')));
    }
}

TEST(PKCE, ChallengeIsTheBase64UrlSha256OfTheVerifierAndStable)
{
    const QString verifier = PKCE::makeVerifier();
    const QString challenge = PKCE::challenge(verifier);
    EXPECT_EQ(challenge.size(), 43);
    EXPECT_EQ(challenge, base64URLEncodedString(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)));
    EXPECT_EQ(PKCE::challenge(verifier), challenge);
}

struct Base64UrlCase {
    QByteArray bytes;
    QString text;
};

TEST(PKCE, Base64UrlEncodingHasNoPaddingAndUrlSafeLetters)
{
    const Base64UrlCase cases[] = {
        {QByteArray(), QString()},
        {QByteArrayLiteral("f"), QStringLiteral("Zg")},   // standard "Zg=="
        {QByteArrayLiteral("fo"), QStringLiteral("Zm8")}, // standard "Zm8="
        {QByteArrayLiteral("foo"), QStringLiteral("Zm9v")},
        {QByteArrayLiteral("foob"), QStringLiteral("Zm9vYg")},
        {QByteArray::fromHex("fbff"), QStringLiteral("-_8")},       // standard "+/8="
        {QByteArray::fromHex("fbefbe"), QStringLiteral("----")},    // standard "++++"
        {QByteArray::fromHex("ffffff"), QStringLiteral("____")},    // standard "////"
    };
    for (const Base64UrlCase &c : cases)
        EXPECT_EQ(base64URLEncodedString(c.bytes), c.text) << c.bytes.toHex().toStdString();
}

} // namespace
