#include "file_dialog.h"

#include "qt_conversions.h"
#include "window.h"

#include <QFileDialog>
#include <QWidget>

namespace tidewell {

namespace {

std::optional<std::string> Run(Window* owner, const FileDialogOptions& options, bool save) {
    QWidget* parent = owner && owner->NativeClient() ? owner->NativeClient()->window() : nullptr;
    QFileDialog dialog(parent, ToQString(options.title));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Our own dialog, not the desktop's, so that it looks and behaves the same everywhere.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.confirmOverwrite);
    if (!options.filterPattern.empty())
        dialog.setNameFilter(
            ToQString(options.filterName.empty() ? options.filterPattern : options.filterName) + " (" +
            ToQString(options.filterPattern) + ")");
    if (!options.defaultSuffix.empty())
        dialog.setDefaultSuffix(ToQString(options.defaultSuffix));
    int result = dialog.exec();
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

} // namespace

std::optional<std::string> ChooseSaveFile(Window* owner, const FileDialogOptions& options) {
    return Run(owner, options, true);
}

std::optional<std::string> ChooseOpenFile(Window* owner, const FileDialogOptions& options) {
    return Run(owner, options, false);
}

} // namespace tidewell
