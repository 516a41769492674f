// What the alarm screen's event page shows of an event: the account lines, the installer lines, the
// event line and its colours, the notes, the partition-state strip and the work-schedule grid.
// Pure functions of the records they are given (the strip and the notes read their files), so that
// the page's forms only draw. Texts are station bytes.
#pragma once

#include "store/accounts/ArmedState.h"
#include "store/accounts/Cities.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Installers.h"
#include "store/accounts/Schedules.h"
#include "store/events/EventRecord.h"
#include "store/text/LangueTable.h"

#include "store/accounts/SideFiles.h"

#include <array>
#include <string>
#include <vector>

namespace korv {

inline constexpr int kClientBoxLines = 8;
// The first account line: the account padded to this width, then the event's own number.
inline constexpr int kClientAccountWidth = 35;
// The last account line: a blank and the time, padded to this width, then the date.
inline constexpr int kClientTimeWidth = 31;
// Lines of the code note shown with the event (of its ten).
inline constexpr int kShownCodeNoteLines = 6;
// The memo note's first line is padded to this width in its message.
inline constexpr int kMemoFirstLineWidth = 70;
inline constexpr int kScheduleGridColumns = 7;
inline constexpr int kScheduleGridRows = 3;

// Colours of the event line by priority: 1 red with white text, 2 yellow with black, 3 green with
// white, any other white with black.
enum class TEventColour { Red, Yellow, Green, White };
TEventColour EventColour(uint8_t priority);
bool EventTextIsWhite(TEventColour colour);

// The account box (eight lines): the account padded to 35 and the event's own number; the name; the
// address lines that are not empty; the city's name; single blanks up to seven lines; a blank, the
// event's time, blanks to 31 and its date.
std::vector<std::string> ClientLines(const TClientRecord& client, const TCityRecord& city, const TEventRecord& event);

// The installer box: the installer's name; its two telephones joined by " / "; the installation
// date; the five installation lines; the transmitter's telephone.
std::vector<std::string> InstallerLines(const TInstallerRecord& installer, const TClientRecord& client);

// The event line, behind the follow-up banner when the event comes back from a follow-up.
std::string EventLine(const TEventRecord& event, bool followUp, const TLangueTable& texts);

// The notes box: the non-empty lines among the first six of the event's code note when it is valid
// today, then the account's non-empty note lines. shown is false when there is neither a valid code
// note nor an account note line.
struct TNoteBox {
    bool shown = false;
    std::vector<std::string> lines;
};
TNoteBox NoteLines(const TEventRecord& event, const TClientRecord& client);

// The partition-state strip: one label per partition 0..10 and one state label.
enum class TStripColour { White, Red, Green };
enum class TStripLabel { Partition, Open, Close };
struct TPartitionStrip {
    bool shown = false;
    std::array<TStripColour, kArmedPartitionCount> colours{};
    TStripLabel label = TStripLabel::Partition;
    bool operator==(const TPartitionStrip&) const = default;
};
// Redraws the strip from the account's armed states: false (and the strip as it was) when every value
// is negative; otherwise the strip shown, a positive value red (closed), a negative one green (open),
// and the label Open when one is open, else Close when one is closed, else Partition.
bool DrawPartitionStrip(const TArmedValues& values, TPartitionStrip& strip);

// The work-schedule grid, row 0 the day names, rows 1 and 2 the opening and closing times, column 0
// the row titles. active is false (and the cells empty) when the partition has no active schedule.
struct TScheduleGrid {
    bool active = false;
    std::array<std::array<std::string, kScheduleGridColumns>, kScheduleGridRows> cells;
};
// Starting with today's weekday and going through the week, one column for each period enabled and
// in force that the day uses (an opening or a closing time set), until column 6 is filled.
TScheduleGrid ScheduleGrid(const TScheduleRecord& schedule, int scheduleLink, int todayWeekday,
                           const TLangueTable& texts);

// The memo note as the message shown with an event: its ten lines (the first padded to 70), each
// ended by CR LF, an empty line, then "Ending date <date> By <author>".
std::string MemoNoteMessage(const TClientNote& note, const TDateRec& endDate, const TLangueTable& texts);

// The event types that show the schedule panel instead of the comment: openings and closings.
bool ShowsSchedule(uint8_t eventType);

} // namespace korv
