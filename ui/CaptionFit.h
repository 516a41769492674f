// Captions that must be read whole in every language: a label, button, box title, tab or column
// caption wider than the room its window gives it is set in a smaller size of its own font, down to
// a floor; each widget first takes its own size back, so that a language with shorter texts shows
// them at full size again. The forms call it once their captions are set and their widgets placed.
#pragma once

class QWidget;

namespace korv::ui {

// The smallest point size a caption is set in.
inline constexpr double kSmallestCaptionPointSize = 6.5;

// `root` and every widget under it, shown or not.
void FitCaptions(QWidget* root);

} // namespace korv::ui
