// Opens the alarm screen's links with the desktop's handler: addresses (http, https, mailto) and
// documents, as the link rules classified them (store/base/LinkTargets.h).
#pragma once

#include "store/base/LinkTargets.h"

namespace korv::console {

class DesktopLinkOpener final : public LinkOpener {
public:
    void Open(const TLink& link) override;
};

} // namespace korv::console
