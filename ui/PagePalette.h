// The palette of a module page: every role of the style's standard palette, with the page's own
// window colour, so that the main window's dark palette does not reach the page's widgets.
#pragma once

#include <QColor>
#include <QPalette>

namespace korv::ui {

QPalette PagePalette(const QColor& window);

} // namespace korv::ui
