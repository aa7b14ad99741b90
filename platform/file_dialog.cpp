#include "file_dialog.h"

#include "qt_conversions.h"
#include "window.h"

#include <QFileDialog>
#include <QPointer>
#include <QWidget>

namespace tidewell {

namespace {

QPointer<QFileDialog> openDialog;

enum class Choice { SaveFile, OpenFile, Folder };

std::optional<std::string> Run(Window* owner, const FileDialogOptions& options, Choice choice) {
    bool save = choice == Choice::SaveFile;
    QWidget* parent = owner && owner->NativeClient() ? owner->NativeClient()->window() : nullptr;
    QFileDialog dialog(parent, ToQString(options.title));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(choice == Choice::Folder ? QFileDialog::Directory
                       : save                   ? QFileDialog::AnyFile
                                                : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ShowDirsOnly, choice == Choice::Folder);
    // Our own dialog, not the desktop's, so that it looks and behaves the same everywhere and tests can
    // answer it.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.confirmOverwrite);
    if (!options.filterPattern.empty())
        dialog.setNameFilter(
            ToQString(options.filterName.empty() ? options.filterPattern : options.filterName) + " (" +
            ToQString(options.filterPattern) + ")");
    if (!options.defaultSuffix.empty())
        dialog.setDefaultSuffix(ToQString(options.defaultSuffix));
    openDialog = &dialog;
    int result = dialog.exec();
    openDialog = nullptr;
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

} // namespace

std::optional<std::string> ChooseSaveFile(Window* owner, const FileDialogOptions& options) {
    return Run(owner, options, Choice::SaveFile);
}

std::optional<std::string> ChooseOpenFile(Window* owner, const FileDialogOptions& options) {
    return Run(owner, options, Choice::OpenFile);
}

std::optional<std::string> ChooseFolder(Window* owner, const FileDialogOptions& options) {
    FileDialogOptions folder;
    folder.title = options.title;
    return Run(owner, folder, Choice::Folder);
}

bool IsFileDialogOpen() {
    return openDialog != nullptr && openDialog->isVisible();
}

bool AnswerOpenFileDialog(std::string_view path) {
    if (!openDialog)
        return false;
    openDialog->selectFile(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
    static_cast<QDialog*>(openDialog.data())->accept(); // runs the dialog's own checks, as its button does
    return true;
}

bool CancelOpenFileDialog() {
    if (!openDialog)
        return false;
    openDialog->reject();
    return true;
}

} // namespace tidewell
