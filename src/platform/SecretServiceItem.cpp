#include "platform/SecretServiceItem.h"

#include "account/AuthenticationError.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

// GLib's headers use `signals` as a member name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <memory>

namespace scryline {

namespace {

constexpr char secretServiceName[] = "org.freedesktop.secrets";

// The one schema of Scryline's items: a generic password named by service and account.
const SecretSchema *itemSchema()
{
    static const SecretSchema schema = {
        "com.vellmar.Scryline.GenericPassword",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    return &schema;
}

template <typename T, void (*Free)(T *)>
struct GFree {
    void operator()(T *pointer) const
    {
        if (pointer)
            Free(pointer);
    }
};

void unrefService(SecretService *service) { g_object_unref(service); }
void unrefItem(SecretItem *item) { g_object_unref(item); }
void unrefValue(SecretValue *value) { secret_value_unref(value); }

using ServicePtr = std::unique_ptr<SecretService, GFree<SecretService, unrefService>>;
using HashPtr = std::unique_ptr<GHashTable, GFree<GHashTable, g_hash_table_unref>>;
using ValuePtr = std::unique_ptr<SecretValue, GFree<SecretValue, unrefValue>>;

[[noreturn]] void failUnavailable(GError *error)
{
    // The error's text may name the item; it is dropped, never shown or logged.
    if (error)
        g_error_free(error);
    throw AuthenticationError(AuthenticationError::unavailable);
}

ServicePtr connectService()
{
    GError *error = nullptr;
    ServicePtr service(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error));
    if (!service)
        failUnavailable(error);
    return service;
}

HashPtr attributesOf(const QString &service, const QString &account)
{
    const QByteArray serviceBytes = service.toUtf8();
    const QByteArray accountBytes = account.toUtf8();
    return HashPtr(secret_attributes_build(itemSchema(), "service", serviceBytes.constData(), "account",
        accountBytes.constData(), nullptr));
}

} // namespace

SecretServiceItem::SecretServiceItem(QString service, QString account, QString label)
    : m_service(std::move(service)), m_account(std::move(account)), m_label(std::move(label))
{
}

std::optional<QByteArray> SecretServiceItem::load() const
{
    const ServicePtr service = connectService();
    const HashPtr attributes = attributesOf(m_service, m_account);
    GError *error = nullptr;
    // Unlocking asks the user through the service's own prompt; a locked item that
    // stays locked (prompt dismissed or impossible) is a failure, not an absence.
    GList *items = secret_service_search_sync(service.get(), itemSchema(), attributes.get(),
        SecretSearchFlags(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr, &error);
    if (error)
        failUnavailable(error);
    if (!items)
        return std::nullopt;
    std::unique_ptr<SecretItem, GFree<SecretItem, unrefItem>> item(SECRET_ITEM(g_object_ref(items->data)));
    g_list_free_full(items, g_object_unref);

    if (secret_item_get_locked(item.get()))
        failUnavailable(nullptr);
    const ValuePtr value(secret_item_get_secret(item.get()));
    if (!value)
        failUnavailable(nullptr);
    gsize length = 0;
    const gchar *bytes = secret_value_get(value.get(), &length);
    if (!bytes)
        failUnavailable(nullptr);
    return QByteArray(bytes, qsizetype(length));
}

void SecretServiceItem::save(const QByteArray &value) const
{
    const ServicePtr service = connectService();
    const HashPtr attributes = attributesOf(m_service, m_account);
    const ValuePtr secret(secret_value_new(value.constData(), gssize(value.size()), "text/plain"));
    const QByteArray label = m_label.toUtf8();
    GError *error = nullptr;
    // Storing replaces an item with the same attributes in place of adding another.
    const gboolean stored = secret_service_store_sync(service.get(), itemSchema(), attributes.get(),
        SECRET_COLLECTION_DEFAULT, label.constData(), secret.get(), nullptr, &error);
    if (!stored || error)
        failUnavailable(error);
}

void SecretServiceItem::remove() const
{
    const ServicePtr service = connectService();
    const HashPtr attributes = attributesOf(m_service, m_account);
    GError *error = nullptr;
    // A plain clear skips locked items and reports success with the item still in
    // place; searching first makes a locked item the failure it is.
    GList *items = secret_service_search_sync(service.get(), itemSchema(), attributes.get(),
        SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr, &error);
    if (error)
        failUnavailable(error);
    bool removed = true;
    for (GList *entry = items; entry && removed; entry = entry->next) {
        SecretItem *item = SECRET_ITEM(entry->data);
        removed = !secret_item_get_locked(item) && secret_item_delete_sync(item, nullptr, &error);
    }
    g_list_free_full(items, g_object_unref);
    if (!removed)
        failUnavailable(error);
}

bool SecretServiceItem::serviceExists()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString name = QString::fromLatin1(secretServiceName);
    if (bus.interface()->isServiceRegistered(name).value())
        return true;
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(name);
}

} // namespace scryline
