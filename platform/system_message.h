#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// The platform's own plain message box with one OK button, for the few words said before any skin exists
// (a second start). Blocks until it is answered.
void ShowSystemMessage(std::u16string_view title, std::u16string_view text);

// The plain message box that is open now, for tests: its title, text and button texts; and its answer.
struct SystemMessageView {
    std::u16string title;
    std::u16string text;
    std::vector<std::u16string> buttons;
};
std::optional<SystemMessageView> OpenSystemMessageView();
bool AnswerSystemMessage();

} // namespace tidewell
