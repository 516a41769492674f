// An event taken out of turn (from a box, the selective list or a follow-up) on its way to the
// alarm screen: the event as read again from its month, its account, and the procedure row to
// resume at. Its account's key in EVT.LCK is held by this station from the take until the event
// is closed or parked, as for the automatic take.
#pragma once

#include "store/accounts/Clients.h"
#include "store/events/EventRecord.h"

#include <cstdint>
#include <memory>

namespace korv {

class TStackJournal;

struct TTakenEvent {
    TEventRecord event; // its procedure field holds the step codes still to work
    int32_t eventNumber = -1;
    std::unique_ptr<TClientRecord> client = std::make_unique<TClientRecord>();
    int32_t clientRecordNumber = -1;
    int nextRow = 0;
    // The event as stored, recorded before the take removed it from its box, the stack or its
    // follow-up file: a program killed from then on leaves it to the next stack update.
    std::shared_ptr<TStackJournal> journal;
};

// Records the event `eventNumber` (as `stored` holds it, of client record `clientRecord`) in a new
// journal of its own, before a take out of turn claims it or a manual alarm is stored. A journal
// that cannot be written is told in the notices: the take goes on without its cover.
std::shared_ptr<TStackJournal> RecordTakenEvent(const TEventRecord& stored, int32_t eventNumber, int32_t clientRecord);

// How a take out of turn ended. Every outcome but Taken leaves the event where it was (box, stack
// or follow-up file) and the account's key free, with a message for the operator.
enum class TTakeOutcome {
    Taken,
    Gone,       // another workstation took it since the list was filled: the list is refreshed
    Busy,       // the box key or the account is held by another workstation
    Unreadable, // its event cannot be read from its month
    Failed,     // a file could not be read or written
};

} // namespace korv
