#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

class Window;

struct FileDialogOptions {
    std::u16string title;
    std::u16string filterName;    // "备份文件(*.mysql)"
    std::u16string filterPattern; // "*.mysql"
    std::u16string defaultSuffix; // "mysql": added to a name typed without an extension
    bool confirmOverwrite = true; // save dialogs: ask before choosing an existing file
    // Where the dialog opens: the folder of this path (the name in it chosen when it lies there), else the
    // fallback folder, else the user's home; never the process's working folder. UTF-8, absolute.
    std::string startPath;
    std::string fallbackFolder;
    // A second choice of file type with its own default suffix, e.g. compressed backups; empty for none.
    std::u16string secondFilterName;
    std::u16string secondFilterPattern;
    std::u16string secondDefaultSuffix;
};

// The platform's folder dialog; none when cancelled. Only the title of the options counts.
std::optional<std::string> ChooseFolder(Window* owner, const FileDialogOptions& options);

// The platform's file dialogs; none when cancelled. Paths are UTF-8.
std::optional<std::string> ChooseSaveFile(Window* owner, const FileDialogOptions& options);
std::optional<std::string> ChooseOpenFile(Window* owner, const FileDialogOptions& options);

// The dialog that is open now, if any, so that a test can answer it as a person would: type a name and
// accept, or cancel.
bool IsFileDialogOpen();
// What the open dialog shows: its title, its filters, the folder it lists, the name in its name box and the
// texts of its buttons.
struct FileDialogView {
    std::u16string title;
    std::vector<std::u16string> filters;
    std::string folder;
    std::u16string name;
    std::vector<std::u16string> buttons;
};
std::optional<FileDialogView> OpenFileDialogView();
bool AnswerOpenFileDialog(std::string_view path);
bool CancelOpenFileDialog();

} // namespace tidewell
