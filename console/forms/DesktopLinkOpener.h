// Opens the alarm screen's links with the desktop's handler: addresses (http, https, mailto) and
// documents, as the console's link rules classified them (console/LinkTargets.h).
#pragma once

#include "console/LinkTargets.h"

namespace korv::console {

class DesktopLinkOpener final : public LinkOpener {
public:
    void Open(const TLink& link) override;
};

} // namespace korv::console
