#include "ui/StationEdits.h"

#include <QLineEdit>
#include <QToolTip>

namespace korv::ui {

void LimitEditsToStationBytes(QWidget* root) {
    for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
        // QLineEdit's default maximum is 32767 characters: no field of that size.
        if (edit->validator() || edit->maxLength() >= 32767)
            continue;
        // The refusal is told where the operator types, without a box that would take the keys.
        edit->setValidator(new StationBytesValidator(edit->maxLength(), edit, [edit](const QString& text) {
            QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), text, edit);
        }));
    }
}

} // namespace korv::ui
