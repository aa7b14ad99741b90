/*
 * Passes desktop tasks to Qt: opening addresses, showing a modal box and setting icons. Both
 * picture users share one PNG decoder, whose null pixmap stands for empty or unreadable bytes and
 * makes them leave the icon alone.
 */
#include "desktop_services.h"

#include "qt_conversions.h"
#include "window.h"

#include <QDesktopServices>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

namespace tidewell {

namespace {

QPixmap FromPng(std::span<const std::uint8_t> png) {
    QPixmap pixmap;
    if (!png.empty())
        pixmap.loadFromData(png.data(), static_cast<uint>(png.size()), "PNG");
    return pixmap;
}
} // namespace

bool OpenUrl(std::string_view url) {
    return QDesktopServices::openUrl(QUrl(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size()))));
}

void ShowAboutBox(Window* owner, std::u16string_view title, std::u16string_view text,
                  std::span<const std::uint8_t> iconPng) {
    // The box belongs to the top-level window around the owner's client widget; without an owner
    // or a native widget it has no parent.
    QWidget* parent = owner && owner->NativeClient() ? owner->NativeClient()->window() : nullptr;
    QMessageBox box(parent);
    box.setWindowTitle(ToQString(title));
    box.setText(ToQString(text));
    QPixmap icon = FromPng(iconPng);
    if (!icon.isNull())
        box.setIconPixmap(icon);
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    // Blocks in a nested event loop until the box is closed, so the local box and pixmap outlive
    // their use.
    box.exec();
}

void SetWindowIcon(Window& window, std::span<const std::uint8_t> iconPng) {
    QPixmap icon = FromPng(iconPng);
    if (!icon.isNull() && window.NativeClient())
        window.NativeClient()->window()->setWindowIcon(QIcon(icon));
}

} // namespace tidewell
