#include "system_message.h"

#include <QMessageBox>
#include <QString>

namespace tidewell {

void ShowSystemMessage(std::u16string_view title, std::u16string_view text) {
    QMessageBox box(
        QMessageBox::Information,
        QString(reinterpret_cast<const QChar*>(title.data()), static_cast<qsizetype>(title.size())),
        QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size())),
        QMessageBox::Ok);
    box.exec();
}

} // namespace tidewell
