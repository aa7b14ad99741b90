#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

class Window;

struct FileDialogOptions {
    std::u16string title;
    std::u16string filterName;    // "备份文件(*.mysql)"
    std::u16string filterPattern; // "*.mysql"
    std::u16string defaultSuffix; // "mysql": added to a name typed without an extension
    bool confirmOverwrite = true; // save dialogs: ask before choosing an existing file
    // A second choice of file type with its own default suffix, e.g. compressed backups; empty for none.
    std::u16string secondFilterName;
    std::u16string secondFilterPattern;
    std::u16string secondDefaultSuffix;
};

// The platform's file dialogs; none when cancelled. Paths are UTF-8.
std::optional<std::string> ChooseSaveFile(Window* owner, const FileDialogOptions& options);
std::optional<std::string> ChooseOpenFile(Window* owner, const FileDialogOptions& options);

// The dialog that is open now, if any, so that a test can answer it as a person would: type a name and
// accept, or cancel.
bool IsFileDialogOpen();
bool AnswerOpenFileDialog(std::string_view path);
bool CancelOpenFileDialog();

} // namespace tidewell
