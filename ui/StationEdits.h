// The line edits of a form held to the bytes their fields store.
#pragma once

#include "ui/QtText.h"

class QWidget;

namespace korv::ui {

// Gives every line edit under `root` that has a maximum length and no validator a
// StationBytesValidator of that many bytes; characters the station's code page cannot hold are
// refused with a tip under the edit that names them.
void LimitEditsToStationBytes(QWidget* root);

} // namespace korv::ui
