/*
 * Sets the roles of each colour group one by one from the style's standard palette, because Qt
 * lets a widget inherit the roles left unset; the given window colour then replaces the copied
 * one.
 */
#include "ui/PagePalette.h"

#include <QApplication>
#include <QStyle>

namespace korv::ui {

QPalette PagePalette(const QColor& window) {
    QPalette page;
    const QPalette standard = QApplication::style()->standardPalette();
    for (int g = 0; g < QPalette::NColorGroups; ++g)
        for (int r = 0; r < QPalette::NColorRoles; ++r)
            page.setColor(static_cast<QPalette::ColorGroup>(g), static_cast<QPalette::ColorRole>(r),
                          standard.color(static_cast<QPalette::ColorGroup>(g), static_cast<QPalette::ColorRole>(r)));
    // Without a group argument this sets the colour for all groups, so it must follow the loop.
    page.setColor(QPalette::Window, window);
    return page;
}

} // namespace korv::ui
