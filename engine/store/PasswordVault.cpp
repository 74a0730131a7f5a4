/*
 * Wraps libsecret's synchronous password calls, keyed by a single user attribute, behind a mode
 * flag and a check for a session bus. Without libsecret in the build, every call reports the
 * service as unusable: Store and Clear return 0 and Lookup returns -1. SetMode may switch to
 * RegistryOnly at any time, and the atomic mode makes that visible to all threads.
 */
#include "engine/store/PasswordVault.h"

#include <cstdlib>

#ifdef VELODAR_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace velodar {

namespace {

std::atomic<EVaultMode> g_mode{EVaultMode::Auto};

#ifdef VELODAR_HAVE_LIBSECRET
const SecretSchema* Schema() {
    // Built once on first use; the value-initialised struct leaves the other attribute entries
    // empty, which ends the attribute list.
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "velodar.SavedPassword";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = "user";
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return s;
    }();
    return &schema;
}
#endif

} // namespace

bool CPasswordVault::Compiled() {
#ifdef VELODAR_HAVE_LIBSECRET
    return true;
#else
    return false;
#endif
}

void CPasswordVault::SetMode(EVaultMode mode) {
    g_mode = mode;
}

EVaultMode CPasswordVault::Mode() {
    return g_mode;
}

bool CPasswordVault::Usable() {
    // Without a bus address libsecret would try to launch one for us.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return Compiled() && g_mode == EVaultMode::Auto && bus && *bus;
}

int CPasswordVault::Store(const std::string& userId, const std::string& password) {
#ifdef VELODAR_HAVE_LIBSECRET
    if (!Usable())
        return 0;
    GError* error = nullptr;
    std::string label = "velodar: " + userId;
    gboolean ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), password.c_str(),
                                             nullptr, &error, "user", userId.c_str(), nullptr);
    // The error text is dropped; only the returned flag decides the result.
    if (error)
        g_error_free(error);
    return ok ? 1 : 0;
#else
    (void)userId;
    (void)password;
    return 0;
#endif
}

int CPasswordVault::Lookup(const std::string& userId, std::string* password) {
#ifdef VELODAR_HAVE_LIBSECRET
    if (!Usable())
        return -1;
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(Schema(), nullptr, &error, "user", userId.c_str(), nullptr);
    // An error gives -1, so callers can tell a failing service from 0, no password stored.
    if (error) {
        g_error_free(error);
        secret_password_free(found);
        return -1;
    }
    if (!found)
        return 0;
    password->assign(found);
    secret_password_free(found);
    return 1;
#else
    (void)userId;
    (void)password;
    return -1;
#endif
}

int CPasswordVault::Clear(const std::string& userId) {
#ifdef VELODAR_HAVE_LIBSECRET
    if (!Usable())
        return 0;
    GError* error = nullptr;
    secret_password_clear_sync(Schema(), nullptr, &error, "user", userId.c_str(), nullptr);
    // Success does not depend on whether a password was stored for userId.
    if (error) {
        g_error_free(error);
        return 0;
    }
    return 1;
#else
    (void)userId;
    return 0;
#endif
}

} // namespace velodar
