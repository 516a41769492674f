// The line edits of a form held to the bytes their fields store.
#pragma once

#include "ui/QtText.h"

class QWidget;

namespace korv::ui {

// Gives every line edit under `root` that has a maximum length and no validator a
// StationBytesValidator of that many bytes.
void LimitEditsToStationBytes(QWidget* root);

} // namespace korv::ui
