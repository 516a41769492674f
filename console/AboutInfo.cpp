#include "console/AboutInfo.h"

#include "store/Config.h"
#include "store/LangueTable.h"

namespace korv {

TAboutInfo PrepareAboutWindow() {
    ReadCompanyConfig(kCompanyFile);
    TAboutInfo info;
    info.caption = LangueTable->TxtAboutKorvane.str();
    return info;
}

std::string MakerMailLink() {
    return std::string("mailto:") + kMakerMailAddress;
}

} // namespace korv
