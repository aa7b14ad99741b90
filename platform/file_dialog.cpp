/*
 * Runs a modal Qt file dialog and hands back the chosen path as UTF-8, or nothing when it ends
 * without a choice. The Choose functions pass a mode to Run, which sets up the dialog, picks its
 * starting folder and blocks in exec. While exec spins its nested event loop, openDialog points at
 * the dialog, and the functions that describe, answer or cancel it work through that pointer. They
 * must therefore be called from inside that loop, on the GUI thread; at other times they report
 * that no dialog is open.
 */
#include "file_dialog.h"

#include "qt_conversions.h"
#include "window.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

namespace tidewell {

namespace {

// Set just before exec in Run and cleared right after it, because the dialog is a local of Run.
QPointer<QFileDialog> openDialog;

// QFileInfo would resolve a relative path against the process's working folder, so such a path is
// refused before the disk is asked.
bool IsFolder(const QString& path) {
    return QDir::isAbsolutePath(path) && QFileInfo(path).isDir();
}

// The folder to open in, and the name to offer in it.
void ChooseStart(QFileDialog& dialog, const FileDialogOptions& options) {
    const QString start = QString::fromStdString(options.startPath);
    if (IsFolder(start)) {
        dialog.setDirectory(start);
        return;
    }
    const QFileInfo path(start);
    // The path is no folder, but its parent may be: "/home/u/new.mysql" opens /home/u and offers
    // new.mysql, whether or not that file exists yet. A missing parent leads on to the fallback
    // folder.
    if (QDir::isAbsolutePath(start) && IsFolder(path.absolutePath())) {
        dialog.setDirectory(path.absolutePath());
        if (!path.fileName().isEmpty())
            dialog.selectFile(path.fileName());
        return;
    }
    const QString fallback = QString::fromStdString(options.fallbackFolder);
    dialog.setDirectory(IsFolder(fallback) ? fallback : QDir::homePath());
}

// "备份文件(*.mysql)": the name's own parenthesised part is replaced by the patterns, so that they show once.
QString NameFilter(const std::u16string& name, const std::u16string& pattern) {
    // Without a name the pattern is its own label: "*.sql" gives "*.sql(*.sql)".
    QString label = ToQString(name.empty() ? pattern : name);
    if (qsizetype open = label.indexOf('('); open >= 0)
        label.truncate(open);
    return label + "(" + ToQString(pattern) + ")";
}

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
    QStringList filters;
    if (!options.filterPattern.empty())
        filters << NameFilter(options.filterName, options.filterPattern);
    if (!options.secondFilterPattern.empty())
        filters << NameFilter(options.secondFilterName, options.secondFilterPattern);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (!options.defaultSuffix.empty())
        dialog.setDefaultSuffix(ToQString(options.defaultSuffix));
    // Two filters exist only when both patterns were given. The first suffix, set above, holds
    // until filterSelected reports a choice; the lambda then compares the whole filter text to
    // tell which one it was.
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
    ChooseStart(dialog, options);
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
    // Starting from fresh options drops filters, suffixes and start paths; with both paths empty,
    // ChooseStart settles on the home folder.
    FileDialogOptions folder;
    folder.title = options.title;
    return Run(owner, folder, Choice::Folder);
}

bool IsFileDialogOpen() {
    // The pointer is set shortly before exec shows the window, so visibility is checked as well.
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
    // "fileNameEdit" is the object name inside Qt's own dialog, so this lookup depends on
    // DontUseNativeDialog in Run.
    if (const auto* nameBox = openDialog->findChild<QLineEdit*>("fileNameEdit"))
        view.name = FromQString(nameBox->text());
    for (const QAbstractButton* button : openDialog->findChildren<QAbstractButton*>())
        if (!button->text().isEmpty())
            view.buttons.push_back(FromQString(button->text()));
    return view;
}

bool AnswerOpenFileDialog(std::string_view path) {
    if (!openDialog)
        return false;
    openDialog->selectFile(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
    // accept is protected in QFileDialog but public in QDialog; the virtual call still reaches the
    // file dialog's version. The true returned below means that a dialog was asked, not that it
    // took the path.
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
