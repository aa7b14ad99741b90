#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tidewell {

class Window;

// Opens an address in the user's default browser; false when nothing could take it.
bool OpenUrl(std::string_view url);

// The program's plain about box: a title, the program's picture (PNG bytes, may be empty) and one line.
void ShowAboutBox(Window* owner, std::u16string_view title, std::u16string_view text,
                  std::span<const std::uint8_t> iconPng);

// The window's icon for the desktop (task bar, window list, the minimised window), from PNG bytes.
void SetWindowIcon(Window& window, std::span<const std::uint8_t> iconPng);

} // namespace tidewell
