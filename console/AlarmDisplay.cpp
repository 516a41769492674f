/*
 * Turns account, event, note and schedule records into the text lines, colours and grid cells of a
 * page. The functions keep nothing between calls and share only a small padding helper, so they
 * can be called in any order. DrawPartitionStrip changes an object of the caller's, while the
 * others return a new value. NoteLines also looks up the event's code note through
 * ReadValidCodeNote.
 */
#include "console/AlarmDisplay.h"

#include "store/accounts/CodeNotes.h"
#include "store/base/DateTime.h"
#include "store/base/TextHelpers.h"

#include <algorithm>

namespace korv {

namespace {

// Text already longer than the width is left whole, so whatever follows it moves to the right.
void PadTo(std::string& s, size_t width) {
    if (s.size() < width)
        s.append(width - s.size(), ' ');
}

} // namespace

TEventColour EventColour(uint8_t priority) {
    switch (priority) {
    case 1:
        return TEventColour::Red;
    case 2:
        return TEventColour::Yellow;
    case 3:
        return TEventColour::Green;
    default:
        return TEventColour::White;
    }
}

bool EventTextIsWhite(TEventColour colour) {
    return colour == TEventColour::Red || colour == TEventColour::Green;
}

std::vector<std::string> ClientLines(const TClientRecord& client, const TCityRecord& city, const TEventRecord& event) {
    std::vector<std::string> lines;
    std::string first = client.Account.str();
    PadTo(first, kClientAccountWidth);
    lines.push_back(first + std::to_string(event.eventNumber));
    lines.push_back(client.ClientName.str());
    for (const auto* address : {&client.ClientAddress1, &client.ClientAddress2, &client.ClientAddress3})
        if (!address->empty())
            lines.push_back(address->str());
    lines.push_back(city.CityName.str());
    // With three address lines six lines are filled and one blank is added; with none, three are
    // filled and four blanks follow. Either way the time and date land on line eight.
    while (lines.size() < kClientBoxLines - 1)
        lines.push_back(" ");
    std::string last = " " + FormatTime(event.time, 's', 8);
    PadTo(last, kClientTimeWidth);
    lines.push_back(last + FormatDate(event.date, 'I'));
    return lines;
}

// Empty fields still take their line, so each item keeps its place in the box; without telephones
// the second line is just " / ".
std::vector<std::string> InstallerLines(const TInstallerRecord& installer, const TClientRecord& client) {
    std::vector<std::string> lines;
    lines.push_back(installer.InstallerName.str());
    lines.push_back(installer.InstallerPhone1.str() + " / " + installer.InstallerPhone2.str());
    lines.push_back(FormatDate(client.InstallationDate, 'I'));
    for (const auto& info : client.InstallationInfo)
        lines.push_back(info.str());
    lines.push_back(client.TransmitterPhone.str());
    return lines;
}

std::string EventLine(const TEventRecord& event, bool followUp, const TLangueTable& texts) {
    return followUp ? texts.TxtFollowUp.str() + event.text.str() : event.text.str();
}

TNoteBox NoteLines(const TEventRecord& event, const TClientRecord& client) {
    TNoteBox box;
    TCodeNote note;
    const bool valid = ReadValidCodeNote(note, event.codeNoteRecord);
    if (valid)
        for (int i = 0; i < kShownCodeNoteLines; ++i)
            if (!note.NoteLines[static_cast<size_t>(i)].empty())
                box.lines.push_back(note.NoteLines[static_cast<size_t>(i)].str());
    bool memo = false;
    for (const auto& line : client.PermanentMemo)
        if (!line.empty()) {
            memo = true;
            box.lines.push_back(line.str());
        }
    // A valid code note shows the box even when its first six lines are all empty, so shown can be
    // true with no lines.
    box.shown = valid || memo;
    return box;
}

bool DrawPartitionStrip(const TArmedValues& values, TPartitionStrip& strip) {
    if (std::all_of(values.begin(), values.end(), [](int32_t v) { return v < 0; }))
        return false;
    strip.shown = true;
    bool open = false, closed = false;
    for (size_t p = 0; p < values.size(); ++p) {
        strip.colours[p] = TStripColour::White;
        if (values[p] > 0) {
            strip.colours[p] = TStripColour::Red;
            closed = true;
        } else if (values[p] < 0) {
            strip.colours[p] = TStripColour::Green;
            open = true;
        }
    }
    // One open partition outweighs any number of closed ones: the values 1, -1, 0 give red, green,
    // white and the label Open. All zeros give white throughout and the label Partition.
    strip.label = open ? TStripLabel::Open : closed ? TStripLabel::Close : TStripLabel::Partition;
    return true;
}

// The column advances only when a period is kept, so the grid fills from left to right without
// gaps. A day with two kept periods takes two columns under the same day name, and a week with
// fewer than six kept periods leaves the last columns empty.
TScheduleGrid ScheduleGrid(const TScheduleRecord& schedule, int scheduleLink, int todayWeekday,
                           const TLangueTable& texts) {
    TScheduleGrid grid;
    if (scheduleLink == -1 || !IsScheduleActive(schedule))
        return grid;
    grid.active = true;
    grid.cells[1][0] = texts.TxtOpening2.str();
    grid.cells[2][0] = texts.TxtClosing2.str();
    const std::array<std::string_view, 7> days = {
        texts.TxtSunday.view(),   texts.TxtMonday.view(), texts.TxtTuesday.view(), texts.TxtWednesday.view(),
        texts.TxtThursday.view(), texts.TxtFriday.view(), texts.TxtSaturday.view()};
    auto time = [](int16_t hhmm) {
        TTimeRec t;
        HHMMToTime(hhmm, t);
        return FormatTime(t, 'm', 5);
    };
    int column = 1;
    for (int n = 0; n < 7 && column < kScheduleGridColumns; ++n) {
        // Adding 7 before the last remainder keeps the index within 0 to 6 even for a negative
        // weekday. Starting from Saturday, 6, the next day is (6 + 7 + 1) % 7 = 0, Sunday.
        const int day = ((todayWeekday % 7) + 7 + n) % 7;
        const TScheduleDay& d = schedule.Days[static_cast<size_t>(day)];
        for (int p = 1; p <= kSchedulePeriodCount && column < kScheduleGridColumns; ++p) {
            const size_t i = static_cast<size_t>(p - 1);
            // A period the day does not use would only fill a column with blanks.
            if (!IsPeriodActive(schedule, p) || (d.Opening.Time[i] < 0 && d.Closing.Time[i] < 0))
                continue;
            const size_t c = static_cast<size_t>(column++);
            grid.cells[0][c] = std::string(days[static_cast<size_t>(day)]);
            grid.cells[1][c] = time(d.Opening.Time[i]);
            grid.cells[2][c] = time(d.Closing.Time[i]);
        }
    }
    return grid;
}

// Empty note lines are kept as line breaks, so the ending date stands at the same line however few
// lines are filled.
std::string MemoNoteMessage(const TClientNote& note, const TDateRec& endDate, const TLangueTable& texts) {
    std::string text;
    for (size_t i = 0; i < note.Lines.size(); ++i) {
        std::string line = note.Lines[i].str();
        if (i == 0)
            PadTo(line, kMemoFirstLineWidth);
        text += line + "\r\n";
    }
    text += "\r\n";
    text += texts.TxtEndingDate.str() + " " + FormatDate(endDate, 'I') + " " + texts.TxtBy.str() + " " +
            note.OperatorName.str();
    return text;
}

bool ShowsSchedule(uint8_t eventType) {
    switch (eventType) {
    case kEventOpening:
    case kEventClosing:
    case kEventOpeningOutside:
    case kEventClosingOutside:
    case kEventLateOpening:
    case kEventLateClosing:
    case kEventHotUserOpening:
        return true;
    default:
        return false;
    }
}

} // namespace korv
