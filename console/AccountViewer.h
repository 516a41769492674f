// The read-only account dossier that the alarm screen opens over itself (pictures, account display,
// events of the account). The accounts module provides it and the main program installs it; without
// one the alarm screen's viewer commands stay disabled.
#pragma once

#include "store/accounts/Clients.h"

#include <cstdint>

namespace korv {

// What the viewer holds for the account beside its data: a quote text, pictures, a PDF document.
struct TViewerContent {
    bool quoteText = false;
    bool pictures = false;
    bool pdf = false;

    bool Any() const { return quoteText || pictures || pdf; }
};

class AccountViewer {
public:
    enum class Page {
        Quote,  // the quote page: text, pictures, PDF (F3)
        Client, // the account's client page (F4)
        Events, // the account's events, the event on screen selected (F9)
    };

    virtual ~AccountViewer() = default;
    // Loads the account read-only as the alarm screen holds it (its current partition), with
    // `eventNumber` the event to select (-1 none), and tells what it has to show.
    virtual TViewerContent Load(const TClientRecord& client, int32_t clientRecordNumber, int32_t eventNumber) = 0;
    // Brings the loaded account forward on `page`. Nothing is edited there.
    virtual void Show(Page page) = 0;
};

} // namespace korv
