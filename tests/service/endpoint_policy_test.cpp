#include "service/ScrylineEndpointPolicy.h"

#include <gtest/gtest.h>

namespace scryline {
namespace {

struct BaseCase {
    const char *url;
    bool accepted;
};

void PrintTo(const BaseCase &c, std::ostream *os) { *os << '"' << c.url << '"'; }

class BaseURLPolicy : public ::testing::TestWithParam<BaseCase> {};

TEST_P(BaseURLPolicy, AcceptsOnlyUsableServiceAddresses)
{
    const QUrl url(QString::fromUtf8(GetParam().url));
    const auto result = ScrylineEndpointPolicy::validate(url);
    if (GetParam().accepted) {
        ASSERT_TRUE(result.has_value());
        // Returned as given, letter case and port included.
        EXPECT_EQ(result->toString(), url.toString());
    } else {
        EXPECT_FALSE(result.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BaseURLPolicy, ::testing::Values(
    // https: any host, any port, path "/" or none.
    BaseCase{"https://api.example.com", true},
    BaseCase{"https://api.example.com/", true},
    BaseCase{"https://API.Example.com:8443/", true},
    BaseCase{"https://203.0.113.7:443", true},
    // Anything beyond the origin, even when empty.
    BaseCase{"https://api.example.com/api", false},
    BaseCase{"https://api.example.com/api/", false},
    BaseCase{"https://api.example.com//", false},
    BaseCase{"https://api.example.com/%2F", false},
    BaseCase{"https://api.example.com/?", false},
    BaseCase{"https://api.example.com/?a=1", false},
    BaseCase{"https://api.example.com/#", false},
    BaseCase{"https://api.example.com#top", false},
    BaseCase{"https://user@api.example.com/", false},
    BaseCase{"https://@api.example.com/", false},
    BaseCase{"https://user:secret@api.example.com/", false},
    BaseCase{"https://:@api.example.com/", false},
    // http only to loopback hosts, any port.
    BaseCase{"http://localhost:8787", true},
    BaseCase{"http://LOCALHOST:8787/", true},
    BaseCase{"http://127.0.0.1:8787", true},
    BaseCase{"http://127.0.0.1", true},
    BaseCase{"http://[::1]:9000/", true},
    BaseCase{"http://127.0.0.2:8787", false},
    BaseCase{"http://api.example.com", false},
    BaseCase{"http://localhost.example.com", false},
    BaseCase{"http://localhost:8787/v1", false},
    // Other schemes, and no host.
    BaseCase{"ftp://localhost/", false},
    BaseCase{"ws://127.0.0.1:8787", false},
    BaseCase{"file:///tmp", false},
    BaseCase{"localhost:8787", false},
    BaseCase{"https:///", false},
    BaseCase{"", false}));

TEST(BaseURLPolicyAbsent, AbsentURLIsRejected)
{
    EXPECT_FALSE(ScrylineEndpointPolicy::validate(std::nullopt).has_value());
}

struct OriginCase {
    const char *candidate;
    const char *origin;
    bool accepted;
};

void PrintTo(const OriginCase &c, std::ostream *os) { *os << '"' << c.candidate << "\" vs \"" << c.origin << '"'; }

class SameOriginPolicy : public ::testing::TestWithParam<OriginCase> {};

TEST_P(SameOriginPolicy, AcceptsOnlyTheOriginsOwnAddresses)
{
    const QUrl candidate(QString::fromUtf8(GetParam().candidate));
    const auto result = ScrylineEndpointPolicy::validate(candidate, QUrl(QString::fromUtf8(GetParam().origin)));
    if (GetParam().accepted) {
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->toString(), candidate.toString());
    } else {
        EXPECT_FALSE(result.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SameOriginPolicy, ::testing::Values(
    OriginCase{"HTTPS://Auth.Example.com:8443/v1/auth/page?state=x&code=y", "https://auth.example.com:8443/", true},
    OriginCase{"https://auth.example.com/authorize", "https://auth.example.com", true},
    OriginCase{"http://127.0.0.1:8787/v1/auth/page?x=1", "http://127.0.0.1:8787", true},
    OriginCase{"https://auth.example.com:8443/page#frag", "https://auth.example.com:8443/", false},
    OriginCase{"https://auth.example.com:8443/page#", "https://auth.example.com:8443/", false},
    OriginCase{"https://user@auth.example.com:8443/page", "https://auth.example.com:8443/", false},
    OriginCase{"https://evil.example.com:8443/page", "https://auth.example.com:8443/", false},
    OriginCase{"http://localhost:8443/page", "https://localhost:8443/", false},
    // Ports are never defaulted before the comparison.
    OriginCase{"https://auth.example.com:443/page", "https://auth.example.com/", false},
    OriginCase{"https://auth.example.com/page", "https://auth.example.com:443/", false},
    OriginCase{"https://auth.example.com:9443/page", "https://auth.example.com:8443/", false},
    // The transport rule applies to the candidate even when the origin shares it.
    OriginCase{"http://auth.example.com/page", "http://auth.example.com/", false},
    OriginCase{"https://auth.example.com/page", "auth.example.com", false},
    OriginCase{"https:///page", "https://auth.example.com/", false}));

TEST(SameOriginPolicyAbsent, AbsentCandidateIsRejected)
{
    EXPECT_FALSE(ScrylineEndpointPolicy::validate(std::nullopt, QUrl(QStringLiteral("https://a.example.com"))).has_value());
}

TEST(ServiceBaseURLResolution, FallsBackToDevelopmentAddressOnlyWhenNothingUsableIsConfigured)
{
    const QUrl development(QStringLiteral("http://127.0.0.1:8787"));
    EXPECT_EQ(ScrylineEndpointPolicy::developmentBaseURL(), development);
    EXPECT_EQ(ScrylineEndpointPolicy::resolveBaseURL({}), development);
    EXPECT_EQ(ScrylineEndpointPolicy::resolveBaseURL(QStringLiteral("http://exa mple.com")), development);

    // A configured address that parses is kept, and the policy then decides alone.
    const QString configured = QStringLiteral("http://api.example.com");
    EXPECT_EQ(ScrylineEndpointPolicy::resolveBaseURL(configured), QUrl(configured));
    EXPECT_FALSE(ScrylineEndpointPolicy::validate(ScrylineEndpointPolicy::resolveBaseURL(configured)).has_value());
    EXPECT_FALSE(ScrylineEndpointPolicy::validate(ScrylineEndpointPolicy::resolveBaseURL(QStringLiteral("https://a.example.com/api"))).has_value());
}

TEST(ServiceBaseURLResolution, DefaultBuildUsesTheDevelopmentService)
{
    // The test build is configured without a service address.
    const auto base = ScrylineEndpointPolicy::configuredBaseURL();
    ASSERT_TRUE(base.has_value());
    EXPECT_EQ(*base, QUrl(QStringLiteral("http://127.0.0.1:8787")));
}

} // namespace
} // namespace scryline
