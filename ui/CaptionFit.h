// Captions that must be read whole in every language: a label, button, box title, tab or column
// caption wider than the room its window gives it is set in a smaller size of its own font, down to
// a floor; each widget first takes its own size back, so that a language with shorter texts shows
// them at full size again. The forms call it once their captions are set and their widgets placed.
#pragma once

class QWidget;

namespace korv::ui {

// The smallest point size a caption is set in.
inline constexpr double kSmallestCaptionPointSize = 6.5;

// The room a caption takes beside its text, in pixels: the fitting and the program walk's check of
// cut captions measure alike, so that what one fits the other passes.
inline constexpr int kGroupTitleMargin = 16;   // a group box's frame and indent around its title
inline constexpr int kCheckBoxHintSlack = 2;   // a check or radio box may be this much narrower than its hint
inline constexpr int kButtonIconGap = 4;       // between a button's icon and its text
inline constexpr int kPushButtonBevel = 4;     // a push button's bevel inside its contents
inline constexpr int kTabTextMargin = 4;       // a tab's padding around its text
inline constexpr int kColumnCaptionMargin = 4; // a column section's padding around its caption

// `root` and every widget under it, shown or not.
void FitCaptions(QWidget* root);

} // namespace korv::ui
