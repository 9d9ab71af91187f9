#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace scryline {

// The one rule for where Scryline's HTTP service may live, shared by every client of
// that service. Pure functions; callable from any thread.
namespace ScrylineEndpointPolicy {

// The URL itself when it is usable as the service's base URL: https to any host, or
// http to a loopback host ("localhost", "127.0.0.1", "::1"); no user, password, query
// or fragment (present but empty counts as present); no path but "/". Otherwise absent.
std::optional<QUrl> validate(const std::optional<QUrl> &url);

// The candidate itself when it may be used at all (as above, except that its path and
// query are free) and shares the origin's scheme, host and explicit port (an absent
// port equals only an absent port). The origin is taken as already validated.
std::optional<QUrl> validate(const std::optional<QUrl> &candidate, const QUrl &origin);

// The development service on the loopback interface, used when no address is
// configured at build time.
QUrl developmentBaseURL();

// The base URL before the policy: `configured` when it parses as a URL, otherwise the
// development address. An empty text does not parse.
QUrl resolveBaseURL(const QString &configured);

// The build-time service address (SCRYLINE_API_BASE_URL) resolved and validated. A
// configured address that breaks the policy gives no base URL; it is never replaced
// by the development address.
std::optional<QUrl> configuredBaseURL();

} // namespace ScrylineEndpointPolicy

} // namespace scryline
