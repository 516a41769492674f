// Taking an event onto the alarm screen and showing it: the next one of the stack (this station's
// key taken for its account), one taken out of turn (a box, the selective list, a follow-up) or one
// created on the manual page; then the records read for it and the page filled (PrepGestionAlarme).
// GUI thread.
#pragma once

#include "console/AlarmWrites.h"
#include "console/ManualAlarms.h"
#include "console/TakenEvent.h"
#include "console/modules/AccountViewer.h"
#include "store/config/Config.h"
#include "store/config/Session.h"
#include "store/events/EventPrinter.h"

#include <functional>
#include <memory>

namespace korv {

struct AlarmEventState;

class AlarmTakes {
public:
    // REQUIRES: the references, and what `config` answers, outlive this.
    AlarmTakes(AlarmEventState& state, AlarmWrites& writes, const Session& session,
               std::function<std::shared_ptr<const TCompanyConfig>()> config, const TPrinting& printing);

    // The viewer the program installs; may be null (then the viewer's commands stay disabled).
    void SetAccountViewer(console::AccountViewer* viewer) { viewer_ = viewer; }

    // Asks the stack for the next event; true when one was handed over (its journal adopted).
    bool FromStack();
    // An event taken from a box, the selective list or a follow-up (its account's key held by this
    // station) is shown on the event page; closing or parking it leads back to the manual page.
    // Refused (the key released) while another event is on screen.
    bool ShowTakenEvent(TTakenEvent taken);
    // An event created on the manual page, already stored, becomes the event held (not yet shown).
    void AdoptCreated(const TCreatedEvent& created);
    // Shows the event held (PrepGestionAlarme); `fromTake` when a take from the stack shows it.
    void Show(bool fromTake);
    // Redraws the partition strip from the account's armed states (AffPrioriteStatus).
    void DrawStrip();

private:
    // The records of an event just taken: its comment, steps, schedule, city and installer.
    void ReadTaken();
    // The page's commands for the event shown.
    void SetCommands();

    AlarmEventState& state_;
    AlarmWrites& writes_;
    const Session& session_;
    std::function<std::shared_ptr<const TCompanyConfig>()> config_;
    const TPrinting& printing_;
    console::AccountViewer* viewer_ = nullptr;
};

} // namespace korv
