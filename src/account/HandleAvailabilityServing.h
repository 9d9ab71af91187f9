#pragma once

#include "account/AuthenticationRecords.h"
#include "base/Cancellation.h"

#include <qcoro/qcorotask.h>

#include <QJsonValue>
#include <QString>

#include <optional>

namespace scryline {

// The handle filter document as the service sends it: a Bloom filter over the
// folded handles that are not free. Decoded strictly; validated only when a
// snapshot is made of it.
struct HandleFilterPayload {
    QString version; // sent back as the entity tag of the next fetch
    qint64 m;        // number of bits of the filter
    qint64 k;        // bit positions tested per handle
    QString hash;    // read but not used: lookup always uses the one scheme below
    QString seed;    // hexadecimal text of the seed bytes
    QString bits;    // base64url text of the bit array

    static HandleFilterPayload fromJson(const QJsonValue &value, const QString &path = {});
    bool operator==(const HandleFilterPayload &) const = default;
};

// The result of one fetch of the filter.
class HandleFilterOutcome {
public:
    enum class Case { payload, unchanged, unavailable };

    static HandleFilterOutcome payload(HandleFilterPayload document) { return {Case::payload, std::move(document)}; }
    // The held filter is current.
    static HandleFilterOutcome unchanged() { return {Case::unchanged, std::nullopt}; }
    // The service offers no filter.
    static HandleFilterOutcome unavailable() { return {Case::unavailable, std::nullopt}; }

    Case kind() const { return m_case; }
    // The document of `payload`; absent otherwise.
    const std::optional<HandleFilterPayload> &document() const { return m_document; }

    bool operator==(const HandleFilterOutcome &) const = default;

private:
    HandleFilterOutcome(Case kind, std::optional<HandleFilterPayload> document)
        : m_case(kind), m_document(std::move(document))
    {
    }

    Case m_case;
    std::optional<HandleFilterPayload> m_document;
};

// What handle checking needs of the account service.
class HandleAvailabilityServing {
public:
    virtual ~HandleAvailabilityServing() = default;

    // The service's answer on one normalised (not folded) handle. Throws
    // AuthenticationError, or CancellationError when `token` is cancelled.
    virtual QCoro::Task<HandleAvailabilityResult> handleAvailability(QString handle, QString accessToken,
                                                                     CancelToken token) = 0;
    // The filter document, fetched conditionally on the version held (none when no
    // filter is held). Throws as handleAvailability does.
    virtual QCoro::Task<HandleFilterOutcome> handleFilter(std::optional<QString> knownVersion, QString accessToken,
                                                          CancelToken token) = 0;
};

} // namespace scryline
