#include "ui/StationEdits.h"

#include <QLineEdit>

namespace korv::ui {

void LimitEditsToStationBytes(QWidget* root) {
    for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
        // QLineEdit's default maximum is 32767 characters: no field of that size.
        if (edit->validator() || edit->maxLength() >= 32767)
            continue;
        edit->setValidator(new StationBytesValidator(edit->maxLength(), edit));
    }
}

} // namespace korv::ui
