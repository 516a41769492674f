/*
 * Composes two kinds of pages and hands them to the printer output carried by the caller's
 * TPrinting. An event line goes through the spool file: SpoolEventLine decodes the one big record,
 * places the event, turns a full set of slots into a page and writes the record back before it
 * closes the file. A service ticket uses no spool: PrintAlarmSheet makes its checks, looks up the
 * city and lets BuildAlarmSheet fill the page through SheetWriter. Both paths end in HandOver.
 * They share the cancel flag, which spooling clears and the ticket path reads.
 */
#include "store/events/EventPrinter.h"

#include "platform/FileError.h"
#include "store/accounts/Cities.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/base/TextHelpers.h"
#include "store/text/LangueTable.h"

#include <vector>

namespace korv {

namespace codec {

// Slot i starts at byte i * 200, so the last printed slot (index 84) lies at 16,800 and the last
// of all (index 89) at 17,800.
void EncodeEventDump(const TEventDump& d, uint8_t* out) {
    for (int i = 0; i < kEventDumpSlots; ++i)
        EncodeEvent(d[static_cast<size_t>(i)], out + i * kEventRecordSize);
}

TEventDump DecodeEventDump(const uint8_t* in) {
    TEventDump d;
    for (int i = 0; i < kEventDumpSlots; ++i)
        d[static_cast<size_t>(i)] = DecodeEvent(in + i * kEventRecordSize);
    return d;
}

} // namespace codec

// A line without runs gives an empty string, so the result has the same indexes as `lines`. The
// point sizes are lost.
std::vector<std::string> TPrintPage::Texts() const {
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const auto& l : lines) {
        std::string s;
        for (const auto& r : l.runs)
            s += r.text;
        out.push_back(std::move(s));
    }
    return out;
}

namespace {

Status SpoolError(const TRecordFile& f, const char* what, int r) {
    // A file object without a path would leave the message nameless, so the spool's constant name
    // stands in.
    std::string name = f.path().empty() ? std::string(kEventDumpFile) : f.path();
    return platform::FileStatus(r, name, what);
}

// Only the account decides. An event without an account must carry "0", as the record layout says,
// or its slot counts as free.
bool SlotEmpty(const TEventRecord& e) {
    return e.account.empty();
}

// Clears all 90 slots, also the five that are never printed, so a new file starts with proper
// cleared records (type 255, record numbers -1) and not with zero bytes.
TEventDump EmptySpool() {
    TEventDump d;
    for (auto& e : d)
        ClearEvent(e);
    return d;
}

// The page is moved in, so the caller's copy is spent whatever the status. A missing output is an
// error here, which is what makes SpoolEventLine keep its slots.
Status HandOver(PrinterOutput* out, TPrintPage page) {
    if (!out)
        return Status::NotFound("no printer output in this program");
    return out->PrintPage(std::move(page));
}

} // namespace

void FormatEventLine(const TEventRecord& event, std::string& line) {
    std::string account(event.account.view());
    // An account has at most 10 characters, so at least three blanks follow it and the event texts
    // line up. "1234" gets nine blanks.
    if (account.size() < 13)
        account.append(13 - account.size(), ' ');
    line = "  " + FormatDate(event.date, 'I') + "  " + FormatTime(event.time, 's', 8) + " " + account +
           std::string(event.text.view());
}

std::string FormatEventLine(const TEventRecord& event) {
    std::string line;
    FormatEventLine(event, line);
    return line;
}

Status SpoolEventLine(const TPrinting& printing, const TEventRecord& event, bool* spooled) {
    // Set first, so that the early returns below all leave it false.
    if (spooled)
        *spooled = false;
    // Leaves before the spool is touched and before the cancel flag is cleared.
    if (printing.settings.AlarmPrinter == 0)
        return Status::OK();
    // Comes before the file is opened, so the flag is cleared even when the spooling then fails.
    printing.cancelled = false;

    TRecordFile f;
    int r = OpenOrCreateRecordFileWrite(f, kEventDumpFile, kEventDumpSize);
    if (r != 0)
        return SpoolError(f, "update open", r);
    TEventDump dump;
    std::vector<uint8_t> buf(kEventDumpSize);
    if (f.RecordCount() < 1) {
        // A new spool (or one cut short before its first write ended): 85 empty slots.
        dump = EmptySpool();
    } else if (f.ReadAt(0, buf.data())) {
        dump = codec::DecodeEventDump(buf.data());
    } else {
        // Built before the close, because it takes the result code and the path from the open
        // file.
        Status s = SpoolError(f, "read", f.ioResult());
        // The read failure is the one to report; the spool was not changed.
        (void)CloseRecordFile(f);
        return s;
    }

    // The page of the 85 slots, handed to the printer output while the spool is held (the output
    // takes it and returns; no station waits for the printer). Only a page handed over frees its
    // slots: one that cannot be keeps its lines in the spool, and is tried again with the next line.
    auto printPage = [&]() {
        TPrintPage page;
        page.kind = TPrintKind::EventPage;
        // The setting is 1-based and the page's index 0-based: printer 1 becomes 0. A setting of 0
        // has already returned above.
        page.printerIndex = printing.settings.AlarmPrinter - 1;
        page.pointSize = kEventPagePointSize;
        page.title = "Events";
        for (int i = 0; i < kEventDumpPageLines; ++i) {
            const TEventRecord& e = dump[static_cast<size_t>(i)];
            if (!SlotEmpty(e))
                page.lines.push_back({{{FormatEventLine(e), kEventPagePointSize}}});
        }
        Status handed = HandOver(printing.output, std::move(page));
        // The slots are freed in `dump` only. The file learns of it from the single write further
        // down, together with the new event.
        if (handed.ok())
            for (int i = 0; i < kEventDumpPageLines; ++i)
                ClearEvent(dump[static_cast<size_t>(i)]);
        return handed;
    };

    // Keeps its initial value when no page is due; the check at the end relies on a fresh Status
    // being ok.
    Status printed;
    bool placed = false;
    const size_t last = kEventDumpPageLines - 1;
    // Lines take the lowest free slot, so a used slot 85 means that the page is full.
    if (!SlotEmpty(dump[last])) {
        // A full page that an earlier line could not hand over: it goes first.
        printed = printPage();
        if (printed.ok()) {
            // The page just handed over freed slots 1..85, so the waiting event takes the first
            // one. If the page failed again, `dump` is unchanged and the event has no place.
            dump[0] = event;
            placed = true;
        }
    } else {
        // With slots 1..3 in use the loop stops at index 3, which is slot 4. With 1..84 in use it
        // finds nothing, `slot` stays 84 and the page is printed at once.
        size_t slot = last; // slot 85 when 1..84 are all in use
        for (size_t i = 0; i < last; ++i) {
            if (SlotEmpty(dump[i])) {
                slot = i;
                break;
            }
        }
        dump[slot] = event;
        placed = true;
        if (slot == last)
            printed = printPage();
    }

    // Runs also after a failed hand-over, since a new 85th line must still reach the file.
    codec::EncodeEventDump(dump, buf.data());
    Status s;
    if (!f.WriteAt(0, buf.data()))
        s = SpoolError(f, "write", f.ioResult());
    // The close runs even after a failed write, but its error is reported only when the write went
    // well, so the first failure wins.
    int c = CloseRecordFile(f);
    if (s.ok() && c != 0)
        s = SpoolError(f, "close", c);
    if (!s.ok())
        return s;
    // Set only after write and close succeeded. It can be true together with an error status: an
    // 85th line that was stored but whose page could not be handed over.
    if (spooled)
        *spooled = placed;
    if (!printed.ok())
        return printed.WithMessage(std::string(kEventDumpFile) +
                                   ": the page of 85 lines could not be handed to printer " +
                                   std::to_string(printing.settings.AlarmPrinter) + " (" + printed.message() +
                                   "); its lines stay in the spool" + (placed ? "" : ", this line was not spooled"));
    return Status::OK();
}

bool ReadEventSpool(std::vector<TEventRecord>* events) {
    events->clear();
    TRecordFile f;
    if (OpenRecordFileRead(f, kEventDumpFile, kEventDumpSize) != 0)
        return false;
    std::vector<uint8_t> buf(kEventDumpSize);
    // A spool without a record counts as read and gives an empty list; only a failed open or read
    // gives false. The second count check keeps the untouched buffer from being decoded.
    bool ok = f.RecordCount() < 1 || f.ReadAt(0, buf.data());
    if (ok && f.RecordCount() >= 1) {
        TEventDump d = codec::DecodeEventDump(buf.data());
        for (int i = 0; i < kEventDumpPageLines; ++i)
            if (!SlotEmpty(d[static_cast<size_t>(i)]))
                events->push_back(d[static_cast<size_t>(i)]);
    }
    // Opened for reading only: its close has nothing to report.
    (void)CloseRecordFile(f);
    return ok;
}

namespace {

// Builds the ticket's lines as the report-writer routines would put them on a text printer.
class SheetWriter {
public:
    // Begins the first line at once, so that Text always finds a line to add to.
    explicit SheetWriter(TPrintPage& page) : page_(page) { NewLine(); }

    void Text(std::string_view s, int size = kServiceTicketPointSize) {
        // An empty text must not add a run, because Finish knows an unused line by its lack of
        // runs.
        if (s.empty())
            return;
        auto& runs = page_.lines.back().runs;
        // Text of the same size joins the last run; another size starts a new run on the same
        // line.
        if (!runs.empty() && runs.back().pointSize == size) {
            runs.back().text += s;
        } else {
            runs.push_back({std::string(s), size});
        }
    }
    void Chars(char c, int count) {
        // A count of zero or less writes nothing, so callers may pass a difference that turns
        // negative.
        if (count > 0)
            Text(std::string(static_cast<size_t>(count), c));
    }
    // Ends the current line.
    void Line(std::string_view s = {}) {
        Text(s);
        NewLine();
    }
    int lineCount() const { return static_cast<int>(page_.lines.size()) - 1; }
    // Drops the line begun after the last line end.
    void Finish() {
        // Line always begins the next line. After the ticket's 59th line end there are 60 entries,
        // and the empty last one goes.
        if (!page_.lines.empty() && page_.lines.back().runs.empty())
            page_.lines.pop_back();
    }

private:
    void NewLine() { page_.lines.emplace_back(); }
    TPrintPage& page_;
};

std::string Centered(std::string_view s) {
    std::string t(s);
    CenterText(t, 255, kServiceTicketWidth);
    return t;
}

} // namespace

// Fills the ticket from top to bottom. A call of Line ends exactly one line even when its field is
// empty, so the numbers at the right hold for any client. The printer index is left for the caller
// to set.
TPrintPage BuildAlarmSheet(std::string_view eventText, const TCommentBlock& comment, const TClientRecord& client,
                           const TTimeRec& eventTime, const TDateRec& eventDate, std::string_view installerName,
                           std::string_view cityName, int16_t operatorNumber, const std::atomic<bool>& cancelled,
                           bool* complete) {
    // `t` refers to what `texts` points to, so `texts` must stay in scope until the page is built.
    const auto texts = CurrentLangue();
    const TLangueTable& t = *texts;
    TPrintPage page;
    page.kind = TPrintKind::ServiceTicket;
    page.pointSize = kServiceTicketPointSize;
    page.letterPaper = true;
    page.title = std::string(t.TxtWorkOrder2.view());
    SheetWriter w(page);

    w.Line(Centered(t.TxtWorkOrder2.view())); // 1
    std::string installer(installerName);
    CutText(installer, 40);
    w.Line(Centered(installer)); // 2
    w.Line();                    // 3
    std::string head = std::string(t.TxtAccount.view()) + std::string(client.Account.view());
    // Pads account label and number to 33 columns, so the date label starts in column 34. A longer
    // head is not cut and pushes the date to the right.
    if (head.size() < 33)
        head.append(33 - head.size(), ' ');
    w.Text(head);
    w.Text(t.TxtDate4.view());
    w.Text(FormatDate(eventDate, 'I'));
    // Label and blanks together take 24 columns, so the time label does not shift with the label's
    // language. A label of 6 characters gets 18 blanks, one of 24 or more gets none.
    w.Chars(' ', 24 - t.TxtDate4.length());
    w.Text(t.TxtTime3.view());
    w.Line(FormatTime(eventTime, 's', 8)); // 4
    w.Line();                              // 5
    w.Line(client.ClientName.view());      // 6
    w.Line(client.ClientAddress1.view());  // 7
    w.Text(cityName);
    w.Text("   ");
    w.Text(client.ClientZip.view());
    w.Text("   ");
    w.Text(t.TxtPhone.view());
    w.Text(client.Partitions[0].PartitionPhone1.view());
    w.Text("   ");
    w.Line(client.Partitions[0].PartitionPhone2.view()); // 8
    w.Line();                                            // 9
    w.Text(t.TxtInstallationDate3.view());
    w.Line(FormatDate(client.InstallationDate, 'I')); // 10
    w.Line();                                         // 11
    w.Text(t.TxtGroups2.view());
    // The groups are set in the smaller event page size, so this line holds two runs: the label
    // and the list.
    for (int i = 0; i < kGroupSlotCount; ++i)
        if (!client.GroupSlots.IsEmpty(i))
            w.Text(client.GroupSlots.Slot(i) + ", ", kEventPagePointSize);
    w.Line(); // 12
    w.Line(); // 13
    w.Text(t.TxtInformation2.view());
    w.Line(client.InstallationInfo[0].view()); // 14
    // The first information line stands beside its label; the other four get the blank label in
    // its place.
    for (int i = 1; i < 5; ++i) {
        w.Text(t.TxtBlank2.view());
        w.Line(client.InstallationInfo[static_cast<size_t>(i)].view()); // 15-18
    }
    w.Line(); // 19
    w.Text(t.TxtReceiverPhoneNum2.view());
    w.Line(client.ReceiverPhone.view()); // 20
    w.Text(t.TxtTransmitterPhoneNum2.view());
    w.Line(client.TransmitterPhone.view()); // 21
    w.Line();                               // 22
    std::string code(eventText);
    CutText(code, 72);
    w.Text(t.TxtCode4.view());
    w.Line(code); // 23
    w.Line();     // 24
    w.Line(std::string(t.TxtProblemDescription.view()) + " (" + std::string(t.TxtOperator.view()) + " " +
           std::to_string(operatorNumber) + ")"); // 25
    // Only the first four of the block's ten lines go on the ticket, empty ones included, which
    // keeps the lines below in place.
    for (int i = 0; i < 4; ++i)
        w.Line("    " + comment.lines[static_cast<size_t>(i)].str()); // 26-29

    // The one point where building can stop: the filled-in half is done and the technician's
    // blanks have not begun. Finish still runs, so the page has 29 lines and not 30.
    if (cancelled) {
        if (complete)
            *complete = false;
        w.Finish();
        return page;
    }
    w.Chars('-', kServiceTicketWidth);
    w.Line(); // 30
    w.Line(); // 31
    w.Text(t.TxtTechnician.view());
    w.Chars('_', 45);
    w.Text("   ");
    w.Text(t.TxtDate5.view());
    w.Chars('_', 15);
    w.Line(); // 32
    w.Line(); // 33
    w.Chars(' ', 48);
    w.Text(t.TxtTime4.view());
    w.Chars('_', 15);
    w.Line();                          // 34
    w.Line();                          // 35
    w.Line(t.TxtTimeWorkedHrs.view()); // 36
    w.Line();                          // 37
    w.Line();                          // 38
    w.Line(t.TxtPartsUsed.view());     // 39
    w.Line();                          // 40
    w.Text(t.TxtQuantity.view());
    w.Chars(' ', 13);
    w.Text(t.TxtPartNumber.view());
    w.Chars(' ', 19);
    w.Line(t.TxtDescription5.view()); // 41
    w.Line();                         // 42
    // A row is 8 + 5 + 15 + 4 + 42 = 74 columns wide, like the work lines below. The second Line
    // leaves writing space, so three rows take six lines.
    for (int i = 0; i < 3; ++i) {     // 43-48
        w.Chars('_', 8);
        w.Chars(' ', 5);
        w.Chars('_', 15);
        w.Chars(' ', 4);
        w.Chars('_', 42);
        w.Line();
        w.Line();
    }
    w.Line();                     // 49
    w.Line(t.TxtWorkDone.view()); // 50
    w.Line();                     // 51
    for (int i = 0; i < 3; ++i) { // 52-57
        w.Chars('_', 74);
        w.Line();
        w.Line();
    }
    w.Line(); // 58
    w.Text(t.TxtSignature.view());
    w.Chars('_', 35);
    w.Line(); // 59
    w.Finish();
    if (complete)
        *complete = true;
    return page;
}

Status PrintAlarmSheet(const TPrinting& printing, const Session& session, std::string_view eventText,
                       const TCommentBlock& comment, const TClientRecord& client, const TTimeRec& eventTime,
                       const TDateRec& eventDate, std::string_view installerName, bool* printed) {
    if (printed)
        *printed = false;
    // This skip and the lock check below return ok, so a caller can tell them from a hand-over
    // only by `printed`.
    if (printing.cancelled || printing.settings.WorkOrderPrinter == 0)
        return Status::OK();
    // The lock is only asked for, not taken here.
    if (IsLockHeld(kGeneralLockFile, kLockKeySheetPrint))
        return Status::OK();
    TCityRecord city;
    std::string cityName;
    // Without a city number, or when the city cannot be read, the name stays empty and the ticket
    // is printed all the same.
    if (client.CityNumber >= 0 && ReadCity(city, client.CityNumber))
        cityName = city.CityName.str();
    bool complete = false;
    TPrintPage page = BuildAlarmSheet(eventText, comment, client, eventTime, eventDate, installerName, cityName,
                                      session.op.Number, printing.cancelled, &complete);
    // Must come before HandOver, or half a ticket would reach the printer.
    if (!complete)
        return Status::Refused("service ticket cancelled");
    page.printerIndex = printing.settings.WorkOrderPrinter - 1;
    Status s = HandOver(printing.output, std::move(page));
    // True means that the output took the page, not that it is on paper.
    if (printed)
        *printed = s.ok();
    return s;
}

} // namespace korv
