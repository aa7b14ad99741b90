#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

// Which saved connection a password belongs to: the attributes it is filed under in the Secret Service, so
// that the desktop's password manager shows what it opens.
struct SecretKey {
    std::string connection;
    std::string host;
    std::string port;
    std::string user;
};

// The desktop's Secret Service (as GNOME Keyring and KWallet offer it over the session bus), through
// libsecret. Every call blocks until the service answers or the bus gives up; none logs or keeps a
// password.
class SecretStore {
public:
    // Whether a Secret Service answers on the session bus now.
    static bool Available();
    // Files the password in the default collection, replacing the one under the same key.
    static bool Store(const SecretKey& key, std::string_view password);
    // None when nothing is filed under the key or no service answers.
    static std::optional<std::string> Lookup(const SecretKey& key);
    // True also when nothing was filed under the key.
    static bool Clear(const SecretKey& key);
};

} // namespace tidewell
