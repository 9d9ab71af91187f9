/*
 * Decides which addresses may be used for the HTTP service and works out the build-time one. Both
 * validate overloads share the credential and transport checks; the first then demands a bare base
 * URL, while the second compares a candidate with an origin. configuredBaseURL feeds
 * resolveBaseURL into the first overload, so text that does not parse becomes the loopback address
 * before the policy is applied. No state is kept between calls.
 */
#include "service/ScrylineEndpointPolicy.h"

#include "base/BuildConfig.h"

namespace scryline::ScrylineEndpointPolicy {

namespace {

// Plain http is allowed only where it never leaves the machine.
bool isPermittedTransport(const QString &scheme, const QString &host)
{
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme == QLatin1String("http"))
        return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1");
    return false;
}

// QUrl keeps an "@" with nothing before it as an empty, non-null user info.
bool hasCredentials(const QUrl &url)
{
    return !url.userInfo().isNull();
}

bool hasUsableTransport(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    return !scheme.isEmpty() && !host.isEmpty() && isPermittedTransport(scheme, host);
}

} // namespace

std::optional<QUrl> validate(const std::optional<QUrl> &url)
{
    if (!url || !url->isValid())
        return std::nullopt;
    if (hasCredentials(*url) || url->hasQuery() || url->hasFragment())
        return std::nullopt;
    const QString path = url->path(QUrl::FullyDecoded);
    if (!path.isEmpty() && path != QLatin1String("/"))
        return std::nullopt;
    if (!hasUsableTransport(*url))
        return std::nullopt;
    return url;
}

std::optional<QUrl> validate(const std::optional<QUrl> &candidate, const QUrl &origin)
{
    if (!candidate || !candidate->isValid())
        return std::nullopt;
    if (hasCredentials(*candidate) || candidate->hasFragment())
        return std::nullopt;
    if (!hasUsableTransport(*candidate))
        return std::nullopt;
    // An origin without a scheme or host matches no candidate, so a default-constructed QUrl as
    // origin gives nullopt.
    const QString originScheme = origin.scheme().toLower();
    const QString originHost = origin.host().toLower();
    if (originScheme.isEmpty() || candidate->scheme().toLower() != originScheme)
        return std::nullopt;
    if (originHost.isEmpty() || candidate->host().toLower() != originHost)
        return std::nullopt;
    // Ports are compared as written: an explicit 443 is not the same as none.
    if (candidate->port() != origin.port())
        return std::nullopt;
    return candidate;
}

QUrl developmentBaseURL()
{
    return QUrl(QStringLiteral("http://127.0.0.1:8787"));
}

QUrl resolveBaseURL(const QString &configured)
{
    // Strict mode refuses malformed text that QUrl's tolerant mode would try to repair.
    const QUrl parsed(configured, QUrl::StrictMode);
    if (configured.isEmpty() || !parsed.isValid())
        return developmentBaseURL();
    return parsed;
}

std::optional<QUrl> configuredBaseURL()
{
    // The macro has to expand to a string literal, because QStringLiteral builds its data at
    // compile time.
    return validate(resolveBaseURL(QStringLiteral(SCRYLINE_API_BASE_URL)));
}

} // namespace scryline::ScrylineEndpointPolicy
