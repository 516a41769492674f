// The notice-contact page of the alarm-codes tab (TabPager), without its widgets: the account's one
// notice contact (a TPagerRecord of PAGER.DAT) in the dossier session's working copy: its kind (none,
// alphanumeric pager, numeric pager, e-mail, SMS) and the numbers or addresses a notice goes to. The
// save writes it at the account's contact position, or frees that position when the kind is none.
//
// Also the dossier's link look: a free text that looks like a link (an address or a path) is shown
// underlined in blue with the hand cursor. It is only a look: nothing is opened from it.
#pragma once

#include "accounts/DossierSession.h"
#include "store/base/LinkTargets.h" // LooksLikeLink, the test the alarm screen shares

#include <string>
#include <string_view>

namespace korv {

class TNoticeTab {
public:
    // REQUIRES: `session` outlives the tab.
    explicit TNoticeTab(TDossierSession& session) : s_(session) {}

    const TPagerRecord& contact() const { return s_.pager(); }
    int kind() const { return s_.pager().Kind; }

    // The kind chosen (0..4): none empties the number, second address, baud and delay (the message
    // flags stay); the numeric pager has no second address.
    void SetKind(int kind);
    // The boxes of the kind's panel, each cut to its field: the telephone, first e-mail address or SMS
    // number; the pager identifier or second e-mail address; the baud and delay texts.
    void SetNumber(std::string_view bytes);
    void SetIdentifier(std::string_view bytes);
    void SetBaud(std::string_view bytes);
    void SetDelay(std::string_view bytes);
    // "With message" beside e-mail address 1 or 2.
    void SetMessageFlag(int address, bool on);

private:
    bool Editable() const { return s_.isOpen() && !s_.readOnly(); }

    TDossierSession& s_;
};

} // namespace korv
