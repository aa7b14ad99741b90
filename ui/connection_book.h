#pragma once

#include "job_host.h"
#include "saved_connections.h"
#include "secret_store.h"

#include <optional>
#include <string>
#include <vector>

namespace tidewell {

// The connection page's saved connections: the file of records and, for those whose password is remembered,
// the desktop's Secret Service. Where no Secret Service answers nothing is remembered, and a connection
// saved then keeps no password anywhere.
class ConnectionBook {
public:
    // Reads the file at path; keyring says whether a Secret Service answered.
    ConnectionBook(std::string path, bool keyring);

    bool KeyringAvailable() const { return keyring_; }
    const std::vector<SavedConnection>& All() const { return saved_.All(); }

    // Saves what the page holds under the name, replacing a connection of that name; its password goes to
    // the Secret Service when asked and one answers, and any password remembered before under that name
    // is forgotten otherwise. The message to show when the name is refused or the file cannot be written.
    std::optional<std::u16string> Save(const std::u16string& name, const ConnectionInput& input,
                                       bool rememberPassword);
    // What the page's boxes take for the connection: its settings, and its password when one is remembered.
    std::optional<ConnectionInput> Pick(std::u16string_view name) const;
    // Forgets the connection and its remembered password. False when there was none of that name or the
    // file cannot be written.
    bool Remove(std::u16string_view name);

private:
    static SecretKey KeyOf(const SavedConnection& connection);

    std::string path_;
    bool keyring_;
    SavedConnections saved_;
};

} // namespace tidewell
