#include "file_dialog.h"

#include "qt_conversions.h"
#include "window.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QPointer>
#include <QWidget>

namespace tidewell {

namespace {

QPointer<QFileDialog> openDialog;

std::optional<std::string> Run(Window* owner, const FileDialogOptions& options, bool save) {
    QWidget* parent = owner && owner->NativeClient() ? owner->NativeClient()->window() : nullptr;
    QFileDialog dialog(parent, ToQString(options.title));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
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
    return Run(owner, options, true);
}

std::optional<std::string> ChooseOpenFile(Window* owner, const FileDialogOptions& options) {
    return Run(owner, options, false);
}

bool IsFileDialogOpen() {
    return openDialog != nullptr && openDialog->isVisible();
}

std::optional<FileDialogView> OpenFileDialogView() {
    if (!openDialog)
        return std::nullopt;
    FileDialogView view;
    view.title = FromQString(openDialog->windowTitle());
    for (const QString& filter : openDialog->nameFilters())
        view.filters.push_back(FromQString(filter));
    view.folder = openDialog->directory().absolutePath().toStdString();
    for (const QAbstractButton* button : openDialog->findChildren<QAbstractButton*>())
        if (!button->text().isEmpty())
            view.buttons.push_back(FromQString(button->text()));
    return view;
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
