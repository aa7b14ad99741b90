/*
 * Copies a compiled-in Qt resource into a byte vector, so that type "png" with id 135 reads
 * ":/tidewell/PNG/135".
 */
#include "resources.h"

#include "text.h"

#include <QFile>
#include <QString>

namespace tidewell {

std::optional<std::vector<std::uint8_t>> LoadResource(std::string_view type, int id) {
    std::string upper(type);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    QFile file(QString::fromStdString(":/tidewell/" + upper + "/" + std::to_string(id)));
    // An unknown resource gives nullopt; an empty one gives an empty vector.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

} // namespace tidewell
