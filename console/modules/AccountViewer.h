// The read-only account viewer as the alarm screen uses it (the accounts module's SAccountView).
//
// The accounts module registers one viewer at start (ModuleRegistry::AddAccountViewer, with the
// page that shows it) and the composition root hands it to the alarm screen, which shows it over
// itself for the account of the event on screen (F3 its quote pages, F4 its client page, F9 its
// events with the event on screen selected):
//   - ShowAccount(client, event) loads the account record the alarm screen holds (its last byte, the
//     current partition, is the partition shown) on the client tab; nothing is locked, nothing can
//     be edited, nothing is ever saved;
//   - CloseViewer() hides it; whoever closes it (its Esc item or CloseViewer), the closed handler
//     runs, and the alarm screen gives the main window its own menu back.
// Display-free: where and how the viewer is drawn is its page's business (ModulePage).
#pragma once

#include "store/accounts/Clients.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace korv::console {

class AccountViewer {
public:
    // What the alarm screen's commands bring forward.
    enum class Page {
        Quote,  // the quote page: text, pictures, PDF (F3)
        Client, // the account's client page (F4)
        Events, // the account's events, the event on screen selected (F9)
    };

    virtual ~AccountViewer() = default;
    // `eventNumber`: the event of the month to select on the events tab, -1 for none.
    virtual void ShowAccount(const TClientRecord& client, int32_t eventNumber) = 0;
    // The account read as the station reads it; false (nothing shown) when it does not exist.
    virtual bool ShowAccount(std::string_view account, int partition) = 0;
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
