// One tab of the account dossier as the form hosts it. A tab binds its widgets to the dossier
// session's working copies: Load fills the widgets from them (after the session loaded what the tab
// shows), the widgets' edits go straight into them through the session, and Store copies what a
// widget holds but has not stored yet (a box read only when the dossier is compared). Comparing and
// saving are the session's.
//
// The next tabs plug in by implementing this interface and taking their place in TSAccount's list
// (TSAccount::SetTabPage); until then a tab is present, in its place, and disabled.
#pragma once

#include "accounts/DossierSession.h"

class QWidget;

namespace korv {
struct TLangueTable;
}

namespace korv::accounts {

// A widget property: true on a box whose Enter is its own command, which the form's "Enter moves to
// the next field" leaves alone.
inline constexpr const char* kOwnEnterProperty = "korvOwnEnter";

class DossierTabPage {
public:
    virtual ~DossierTabPage() = default;
    virtual TDossierTab Tab() const = 0;
    // The page's widget, owned by the form once the page is set.
    virtual QWidget* Widget() = 0;
    // Captions from the text table (each time the module is prepared, and for the viewer each time
    // it is shown).
    virtual void InitLangue(const TLangueTable& texts) = 0;
    // Fills the widgets from the session's working copies.
    virtual void Load(TDossierSession& session) = 0;
    // Copies into the working copies what the widgets hold and have not stored (before each compare).
    virtual void Store(TDossierSession& session) { (void)session; }
    // The read-only viewer: nothing on the page can be edited.
    virtual void SetReadOnly(bool readOnly) = 0;
    // The page's own page control, which Ctrl+Tab visits; none by default.
    virtual QWidget* InnerPages() { return nullptr; }
    // Closes a side panel the page has open (a copy panel): true when one was open.
    virtual bool ClosePanel() { return false; }
};

} // namespace korv::accounts
