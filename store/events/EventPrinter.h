// The event printer: every stored event as one line on this computer's alarm printer, a full page
// of 85 lines at a time, and the service ticket (a technician's work order) of a handled event on
// its service printer. The printers are this computer's settings (StationSettings.h): 1-based
// positions in the system's printer list, 0 = none.
//
// Event lines wait in a spool shared by every program and station of the installation,
// "\KORV\EVTDUMP.DAT": one TEventDump record of 18,000 bytes = 90 slots of one TEventRecord
// (200 bytes each, EventDatabase.h) at offset 200 * (slot - 1). Slots 1..85 are used; a slot is empty
// when its account is empty; slots 86..90 are never written with events (they hold cleared events).
// The station that stores the 85th line prints the page.
//
// This store only composes pages; drawing them is the work of a printer output that the program
// installs (the Qt output of ui/, or a recording one in tests). The output takes a page and returns
// without waiting for the printer, so handing a page over holds the spool only for that moment. The
// slots of a page are freed only once it is handed over: a page that cannot be keeps its lines in the
// spool (the failure is reported), and is tried again before the next line goes in.
#pragma once

#include "platform/Status.h"
#include "store/accounts/Clients.h"
#include "store/config/Session.h"
#include "store/config/StationSettings.h"
#include "store/events/EventDatabase.h"

#include <array>
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

inline constexpr std::string_view kEventDumpFile = "\\KORV\\EVTDUMP.DAT";
inline constexpr int kEventDumpSlots = 90;
inline constexpr int kEventDumpPageLines = 85;
inline constexpr int kEventDumpSize = kEventDumpSlots * kEventRecordSize;
static_assert(kEventDumpSize == 18000, "TEventDump is 90 event records");

// Point sizes of the fixed-pitch font.
inline constexpr int kEventPagePointSize = 7;
inline constexpr int kServiceTicketPointSize = 11;
// Column width of the ticket's centred lines and of its dash line.
inline constexpr int kServiceTicketWidth = 80;

using TEventDump = std::array<TEventRecord, kEventDumpSlots>;

namespace codec {
// REQUIRES: 18,000 bytes.
void EncodeEventDump(const TEventDump& d, uint8_t* out);
TEventDump DecodeEventDump(const uint8_t* in);
} // namespace codec

// --- Pages handed to a printer ---

// A stretch of one line in one point size; bytes in the station's code page.
struct TPrintRun {
    std::string text;
    int pointSize = 0;
};
struct TPrintLine {
    std::vector<TPrintRun> runs; // none: an empty line
};

enum class TPrintKind { EventPage, ServiceTicket, Test };

// One page of fixed-pitch lines for one printer. A printer whose sheet holds fewer lines goes on with
// the rest on the next sheet.
struct TPrintPage {
    TPrintKind kind = TPrintKind::EventPage;
    int printerIndex = 0; // 0-based position in the system's printer list
    int pointSize = kEventPagePointSize;
    bool letterPaper = false; // the ticket's paper; else the printer's own
    std::string title;        // name of the print job
    std::vector<TPrintLine> lines;

    // The page's lines as plain text (runs joined), for listings and tests.
    std::vector<std::string> Texts() const;
};

// Draws pages. Installed once by the program; the store never waits for the printer.
class PrinterOutput {
public:
    virtual ~PrinterOutput() = default;
    // Takes the page and returns without waiting for the printer; an error only for what is known at
    // once (no such printer, nothing to print with). Errors met while printing are the output's to report.
    [[nodiscard]] virtual Status PrintPage(TPrintPage page) = 0;
};

// How and where a program prints, held by the program and passed to what prints: its printer output
// (nullptr: this program prints nothing), this computer's settings (which printer takes which page)
// and the cancel flag of its prints (the Cancel buttons set it from the GUI thread; a print stops on
// it). REQUIRES: all three outlive the calls they are passed to.
struct TPrinting {
    PrinterOutput* output;
    const TStationSettings& settings;
    std::atomic<bool>& cancelled;
};

// --- Event lines ---

// Two blanks, the date in style 'I', two blanks, the time as hh:mm:ss, one blank, the account
// left-aligned in 13 columns, then the event text.
void FormatEventLine(const TEventRecord& event, std::string& line);
std::string FormatEventLine(const TEventRecord& event);

// Adds the event to the spool; the 85th line hands its page to the alarm printer and empties the
// spool. Nothing at all when this computer has no alarm printer (*spooled false). A page that cannot
// be handed over keeps its 85 lines and the failure is returned; the next line hands that page over
// first (and is not spooled, *spooled false, while it still cannot be). A spooled line ends a
// cancelled print (the cancel flag is cleared). The spool is held open, others denied writing, from
// its read to its write, so slots are never given twice.
[[nodiscard]] Status SpoolEventLine(const TPrinting& printing, const TEventRecord& event, bool* spooled = nullptr);

// The events waiting in the spool, in slot order (for the driver and tests). False when it is missing
// or cannot be read.
bool ReadEventSpool(std::vector<TEventRecord>* events);

// --- Service ticket ---

// The ticket's lines (59), labels from the text table. `cityName` is the name of the account's city
// (empty when none); `operatorNumber` the operator who describes the problem. Stops after line 29
// when `cancelled` is set meanwhile: *complete is then false.
TPrintPage BuildAlarmSheet(std::string_view eventText, const TCommentBlock& comment, const TClientRecord& client,
                           const TTimeRec& eventTime, const TDateRec& eventDate, std::string_view installerName,
                           std::string_view cityName, int16_t operatorNumber, const std::atomic<bool>& cancelled,
                           bool* complete = nullptr);

// Prints the service ticket of the session's operator on the service printer: nothing when the
// print is cancelled, when this computer has no service printer or while another station holds key
// "8" in GENERAL.LCK (*printed false, status ok). A print cancelled after line 29 is dropped whole
// (the technician's part never goes out without the rest); the status then says so.
[[nodiscard]] Status PrintAlarmSheet(const TPrinting& printing, const Session& session, std::string_view eventText,
                                     const TCommentBlock& comment, const TClientRecord& client,
                                     const TTimeRec& eventTime, const TDateRec& eventDate,
                                     std::string_view installerName, bool* printed = nullptr);

} // namespace korv
