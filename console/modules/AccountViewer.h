// The read-only account viewer as the alarm screen uses it (the accounts module's SAccountView).
//
// The accounts module registers one viewer at start (ModuleRegistry::AddAccountViewer) and the
// composition root hands it to the alarm screen, which shows it over itself for the account of the
// event on screen:
//   - ShowAccount(client, event) loads the account record the alarm screen holds (its last byte, the
//     current partition, is the partition shown) on the client tab; nothing is locked, nothing can
//     be edited, nothing is ever saved;
//   - Widget() is the viewer's widget: the alarm screen places it over its own page (786 x 420) and
//     raises it; PopupMenu() is the menu the main window holds while the viewer is shown (its Esc
//     item closes the viewer);
//   - CloseViewer() hides it; whoever closes it (its Esc item or CloseViewer), the closed handler
//     runs, and the alarm screen gives the main window its own menu back.
#pragma once

#include "store/accounts/Clients.h"

#include <cstdint>
#include <functional>
#include <string_view>

class QMenu;
class QWidget;

namespace korv::console {

class AccountViewer {
public:
    virtual ~AccountViewer() = default;
    // `eventNumber`: the event of the month to select on the events tab, -1 for none.
    virtual void ShowAccount(const TClientRecord& client, int32_t eventNumber) = 0;
    // The account read as the station reads it; false (nothing shown) when it does not exist.
    virtual bool ShowAccount(std::string_view account, int partition) = 0;
    virtual QWidget* Widget() = 0;
    virtual QMenu* PopupMenu() = 0;
    virtual void CloseViewer() = 0;
    virtual void SetClosedHandler(std::function<void()> closed) = 0;
    // Whether the account has a quote text, pictures or a PDF document to show on the quote pages
    // (the alarm screen's F3 and the blinking account box); none by default.
    virtual bool HasQuotePages(std::string_view account) {
        (void)account;
        return false;
    }
    // Brings the quote pages of the account shown forward.
    virtual void ShowQuotePages() {}
};

} // namespace korv::console
