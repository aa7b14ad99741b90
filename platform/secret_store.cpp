/*
 * Files, finds and removes passwords in the desktop's Secret Service through libsecret's blocking
 * calls. Each operation turns the key into a temporary attribute table, passes it along with the
 * shared schema, and reads the outcome from the result and the GError. Small owner types release
 * what the C library hands back on every return path. No state is kept between calls except the
 * constant schema.
 */
#include "secret_store.h"

#include <libsecret/secret.h>

#include <algorithm>

#include <memory>

namespace tidewell {

namespace {

// The attributes of every password this program files; the schema's name keeps them apart from other
// programs' entries with the same attribute names.
const SecretSchema* ConnectionSchema() {
    // The attribute names must match those that Attributes inserts, and the row with the null name
    // ends the list. With SECRET_SCHEMA_NONE the schema's name takes part in the match, so
    // renaming it would leave earlier entries unfound.
    static const SecretSchema schema = {"org.norvane.Tidewell.Connection",
                                        SECRET_SCHEMA_NONE,
                                        {
                                            {"connection", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"host", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"port", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorHolder = std::unique_ptr<GError, ErrorFree>;

// Wiped before it is freed.
struct PasswordFree {
    void operator()(gchar* password) const { secret_password_free(password); }
};

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// The attribute table that the lookups take, owning nothing: the key outlives it.
struct Attributes {
    // The hash and equality functions compare the text, not the pointers. GLib takes non-const
    // pointers, hence the casts; no free functions are given, so the table must not be used after
    // the key is gone or its strings have changed.
    explicit Attributes(const SecretKey& key) : table(g_hash_table_new(g_str_hash, g_str_equal)) {
        g_hash_table_insert(table, const_cast<char*>("connection"),
                            const_cast<char*>(key.connection.c_str()));
        g_hash_table_insert(table, const_cast<char*>("host"), const_cast<char*>(key.host.c_str()));
        g_hash_table_insert(table, const_cast<char*>("port"), const_cast<char*>(key.port.c_str()));
        g_hash_table_insert(table, const_cast<char*>("user"), const_cast<char*>(key.user.c_str()));
    }
    // Frees the table alone; the strings still belong to the key.
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    GHashTable* table;
};

} // namespace

bool SecretStore::Available() {
    // GLib requires the error pointer to be null before the call. The holder can take it over only
    // afterwards, when the call has filled it in.
    GError* raw = nullptr;
    // Opening a session makes the service answer; a proxy alone would also be made for a name nobody owns.
    std::unique_ptr<SecretService, ObjectUnref> service(
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
    ErrorHolder error(raw);
    return service && !error;
}

bool SecretStore::Store(const SecretKey& key, std::string_view password) {
    Attributes attributes(key);
    // The label is for display and plays no part in lookups. Connection "Work", user "app", host
    // "db1" and port "5432" give "Tidewell: Work (app@db1:5432)".
    std::string label =
        "Tidewell: " + key.connection + " (" + key.user + "@" + key.host + ":" + key.port + ")";
    // The view need not end in a zero byte, but the C call needs one. A password containing a zero
    // byte would be filed only up to it.
    std::string secret(password);
    GError* raw = nullptr;
    gboolean stored =
        secret_password_storev_sync(ConnectionSchema(), attributes.table, SECRET_COLLECTION_DEFAULT,
                                    label.c_str(), secret.c_str(), nullptr, &raw);
    ErrorHolder error(raw);
    // The copy held the password too.
    std::fill(secret.begin(), secret.end(), '\0');
    return stored && !error;
}

std::optional<std::string> SecretStore::Lookup(const SecretKey& key) {
    Attributes attributes(key);
    GError* raw = nullptr;
    std::unique_ptr<gchar, PasswordFree> found(
        secret_password_lookupv_sync(ConnectionSchema(), attributes.table, nullptr, &raw));
    ErrorHolder error(raw);
    // Null without an error means that nothing matched; both cases look alike to the caller.
    if (error || !found)
        return std::nullopt;
    return std::string(found.get());
}

bool SecretStore::Clear(const SecretKey& key) {
    Attributes attributes(key);
    GError* raw = nullptr;
    // The call also returns false when there was nothing to remove, so its result is ignored and
    // only the error decides.
    secret_password_clearv_sync(ConnectionSchema(), attributes.table, nullptr, &raw);
    ErrorHolder error(raw);
    return !error;
}

} // namespace tidewell
