/*
 * Runs one modal box and points openBox at it for as long as its loop runs, so that code called
 * from inside that loop can read or answer it.
 */
#include "system_message.h"

#include "qt_conversions.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>

namespace tidewell {

namespace {
QPointer<QMessageBox> openBox;
} // namespace

void ShowSystemMessage(std::u16string_view title, std::u16string_view text) {
    QMessageBox box(QMessageBox::Information, ToQString(title), ToQString(text), QMessageBox::Ok);
    openBox = &box;
    // exec blocks in an event loop of its own; the box is on this stack, so openBox must be
    // cleared before the return.
    box.exec();
    openBox = nullptr;
}

std::optional<SystemMessageView> OpenSystemMessageView() {
    if (!openBox || !openBox->isVisible())
        return std::nullopt;
    SystemMessageView view{FromQString(openBox->windowTitle()), FromQString(openBox->text()), {}};
    for (const QAbstractButton* button : openBox->buttons())
        view.buttons.push_back(FromQString(button->text()));
    return view;
}

bool AnswerSystemMessage() {
    if (!openBox)
        return false;
    openBox->accept();
    return true;
}

} // namespace tidewell
