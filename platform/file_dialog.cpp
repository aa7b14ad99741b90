#include "file_dialog.h"

#include "qt_conversions.h"
#include "window.h"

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
    auto filter = [](const std::u16string& name, const std::u16string& pattern) {
        return ToQString(name.empty() ? pattern : name) + " (" + ToQString(pattern) + ")";
    };
    QStringList filters;
    if (!options.filterPattern.empty())
        filters << filter(options.filterName, options.filterPattern);
    if (!options.secondFilterPattern.empty())
        filters << filter(options.secondFilterName, options.secondFilterPattern);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (!options.defaultSuffix.empty())
        dialog.setDefaultSuffix(ToQString(options.defaultSuffix));
    if (filters.size() == 2) {
        // A name typed without an extension takes the extension of the type chosen.
        QString second = filters[1];
        QString firstSuffix = ToQString(options.defaultSuffix);
        QString secondSuffix = ToQString(options.secondDefaultSuffix);
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog, second, firstSuffix, secondSuffix](const QString& chosen) {
                             dialog.setDefaultSuffix(chosen == second ? secondSuffix : firstSuffix);
                         });
    }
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
