/*
 * Takes the About caption from the current language table and builds the mail link.
 */
#include "console/AboutInfo.h"

#include "store/text/LangueTable.h"

namespace korv {

TAboutInfo PrepareAboutWindow() {
    TAboutInfo info;
    info.caption = CurrentLangue()->TxtAboutKorvane.str();
    return info;
}

std::string MakerMailLink() {
    // Starts from std::string because + cannot join two character arrays.
    return std::string("mailto:") + kMakerMailAddress;
}

} // namespace korv
