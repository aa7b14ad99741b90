#include "plain_menu.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <utility>

namespace tidewell {

namespace {
QPointer<QMenu> openMenu;
std::optional<int> chosenFromOutside;
} // namespace

std::optional<int> TrackPlainMenu(const std::vector<PlainMenuEntry>& entries, Point screen) {
    QMenu menu;
    for (const PlainMenuEntry& e : entries) {
        if (e.separator) {
            menu.addSeparator();
            continue;
        }
        QAction* action =
            menu.addAction(QString::fromUtf16(e.text.data(), static_cast<qsizetype>(e.text.size())));
        action->setData(e.command);
        action->setEnabled(e.enabled);
    }
    openMenu = &menu;
    chosenFromOutside.reset();
    QAction* chosen = menu.exec(QPoint(screen.x, screen.y));
    openMenu = nullptr;
    if (chosenFromOutside)
        return std::exchange(chosenFromOutside, std::nullopt);
    if (!chosen)
        return std::nullopt;
    return chosen->data().toInt();
}

bool IsPlainMenuOpen() {
    return openMenu != nullptr && openMenu->isVisible();
}

bool ChooseFromOpenPlainMenu(int command) {
    if (!openMenu)
        return false;
    for (QAction* action : openMenu->actions()) {
        if (!action->isSeparator() && action->data().toInt() == command && action->isEnabled()) {
            chosenFromOutside = command;
            openMenu->close();
            return true;
        }
    }
    return false;
}

} // namespace tidewell
