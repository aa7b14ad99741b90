/*
 * Builds a Qt popup menu from the entries and blocks in it; each command number travels in its
 * action's data, so the chosen action alone gives the result, and a dismissed menu none.
 */
#include "plain_menu.h"

#include <QAction>
#include <QMenu>

namespace tidewell {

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
    QAction* chosen = menu.exec(QPoint(screen.x, screen.y));
    if (!chosen)
        return std::nullopt;
    return chosen->data().toInt();
}

} // namespace tidewell
