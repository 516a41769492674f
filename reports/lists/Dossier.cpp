/*
 * Writes the dossier of one account as a run of paged text sections. WriteDossier calls the chosen
 * sections in a fixed order, and they share only the list writer and the client record; codes,
 * notes, users, schedules and page texts are read from the store as they are needed. The code,
 * memo, ID, contact and schedule sections open a page only when they have something to print, and
 * fill it with empty lines so that the footer lands at the bottom. A cancelled run stops between
 * items and may leave the page in progress without its footer.
 */
#include "reports/lists/Dossier.h"

#include "platform/Paths.h"
#include "store/accounts/AlarmCodes.h"
#include "store/accounts/Cities.h"
#include "store/accounts/Clients.h"
#include "store/accounts/CodeNotes.h"
#include "store/accounts/Installers.h"
#include "store/accounts/Schedules.h"
#include "store/accounts/Users.h"
#include "store/base/FileAccess.h"
#include "store/base/TextHelpers.h"
#include "store/config/Config.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace korv {

namespace {

const std::string kRule(79, '-');
// One character for each phone of the contact section: 10 users x 3 phones = 30. It starts at 6
// because the account page numbers its emergency phones 2 to 5.
constexpr char kStepLetters[] = "6789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// A page text longer than this is not a page text; only its beginning is printed.
constexpr int64_t kMaxPageTextBytes = 1 << 20;
constexpr size_t kPageTextLineBytes = 255;

// The partition of a choice character; -1 for one that names none.
int PartitionOf(char c) {
    // Read as a hex digit, so 'A' is partition 10. The upper bound keeps the result usable as an
    // index into the client's partitions.
    const int64_t k = ParseHexNumber(std::string_view(&c, 1));
    return k >= 0 && k < kPartitionCount ? static_cast<int>(k) : -1;
}

// Takes 4 + `blanksAfter` lines. The fillers given to EndPage count on this height, so a line
// added here moves the footer of the sections that use it.
void SectionHeading(TListWriter& w, const TClientRecord& client, std::string_view title, int blanksAfter) {
    w.Line({});
    w.Line(w.AccountHeading(client.Account.view()));
    w.Line(CentredIn(title, 80));
    w.Line(CentredIn(client.ClientName.view(), 80));
    w.Lines(blanksAfter);
}

void PartitionLine(TListWriter& w, const TClientRecord& client, int k) {
    w.Line(" " + w.t().TxtPartition.str() + std::to_string(k) + " : " +
           client.Partitions[static_cast<size_t>(k)].PartitionName.str());
}

// `blanks` empty lines, the footer, a page break: the end of a section's page.
void EndPage(TListWriter& w, const TClientRecord& client, int blanks) {
    w.Lines(blanks);
    w.Line(w.Footer(client.Account.view()));
    w.PageBreak();
}

// Puts up to five group names on a line. `slot` counts from 1 and belongs to the caller: it is
// left at the first slot not yet looked at, so the next call goes on from there. Empty slots and
// those holding the single byte FE take no place on the line.
std::string GroupSlotsLine(TListWriter& w, const TClientRecord& client, int& slot) {
    std::string line;
    for (int written = 0; slot <= kGroupSlotCount && written < 5; ++slot) {
        if (!w.Yield())
            break;
        const std::string name = client.GroupSlots.Slot(slot - 1);
        if (name.empty() || name == "\xFE")
            continue;
        line += PaddedTo(name, 13);
        ++written;
    }
    return line;
}

void WritePartitionTable(TListWriter& w, const TClientRecord& client) {
    const auto& t = w.t();
    w.Line(" " + PaddedTo(t.TxtPartition.view(), 27) + PaddedTo(t.TxtPhoneNumber4.view(), 22) + " (0 1)" +
           std::string(21, ' ') + t.TxtSchedules.str());
    w.Line({});
    for (int k = 0; k < kPartitionCount; ++k) {
        const TPartitionBlock& p = client.Partitions[static_cast<size_t>(k)];
        // Partition 10 gets one blank less after its number, so both "10 " and "9  " take three
        // columns and the names line up.
        w.Line("   " + std::to_string(k) + (k == 10 ? " " : "  ") + PaddedTo(p.PartitionName.view(), 22) +
               PaddedTo(p.PartitionPhone1.view(), 22) + PaddedTo(p.PartitionPhone2.view(), 23) +
               (p.ScheduleLink < 0 ? t.TxtNo.str() : t.TxtYes.str()));
    }
}

struct TUsers {
    TUserTable users;
    TUserBlockList list;
};

// The caller owns the result. The block list is filled along with the users, but the sections here
// read only the users.
std::unique_ptr<TUsers> LoadUsers(int32_t firstBlock) {
    auto u = std::make_unique<TUsers>();
    (void)LoadUserList(u->users, u->list, firstBlock); // a broken chain prints the users read
    return u;
}

// A negative time means none is set. It prints as five blanks to hold its place in the row of
// days.
std::string DayTime(int16_t hhmm) {
    return hhmm < 0 ? std::string(5, ' ') : FormatHHMM(hhmm);
}

// Calls `entry` for each code of partition `k`'s chain in order, yielding before each; false when
// the run was cancelled. A chain that comes back on itself ends there.
template <class Fn> bool ForEachCode(TListWriter& w, const TClientRecord& client, int k, Fn entry) {
    int32_t recno = client.Partitions[static_cast<size_t>(k)].FirstCodeBlock;
    std::vector<int32_t> seen;
    // A negative record number ends the chain. The record numbers already visited are kept, so a
    // link back to an earlier block stops the walk instead of repeating it for ever.
    while (recno >= 0 && std::find(seen.begin(), seen.end(), recno) == seen.end()) {
        seen.push_back(recno);
        auto block = std::make_unique<TCodeBlock>();
        // An unreadable block ends the chain but still returns true, so the caller closes the page
        // with the codes read so far.
        if (!ReadCodeBlock(recno, *block))
            break;
        for (const TCodeEntry& e : block->Entries) {
            if (!w.Yield())
                return false;
            entry(e);
        }
        recno = block->NextBlock;
    }
    return true;
}

} // namespace

std::string PageTextFileName(std::string_view account, int n) {
    const auto stored = TypedAccountNumber(account);
    // The account must equal its own stored form, so a file name is not built from any other
    // spelling. An empty result means there is no such page text. For an account stored as "12",
    // page 0 gives "\KORV\12.P0".
    if (!stored || *stored != account || n < 0 || n > 9)
        return {};
    return "\\KORV\\" + std::string(account) + ".P" + std::to_string(n);
}

// Ends with the footer but no page break; WriteDossier adds the break.
void WriteAccountInformation(TListWriter& w, const TClientRecord& client, const TCityRecord& city) {
    const auto& t = w.t();
    w.Line({});
    w.Line(w.AccountHeading(client.Account.view()));
    w.Line(kRule);
    w.Line(std::string(45, ' ') + "|");
    w.Line(" " + PaddedTo(t.TxtAccountInformation2.view(), 44) + "| " + t.TxtEmergencyPhoneNumber.str());
    w.Line(std::string(45, ' ') + "|");
    // 3 blanks + 42 columns = 45, the same width as the blank lines and the caption line, so the
    // bar stays in one column.
    const auto left = [](std::string_view field) { return "   " + PaddedTo(field, 42); };
    w.Line(left(client.ClientName.view()) + "| 2 " + t.TxtPolice4.str() + city.PolicePhone1.str());
    w.Line(left(client.ClientAddress1.view()) + "| 3 " + t.TxtFireDept4.str() + city.FirePhone1.str());
    w.Line(left(client.ClientAddress2.view()) + "| 4 " + t.TxtEmergency4.str() + city.AmbulancePhone1.str());
    w.Line(left(client.ClientAddress3.view()) + "| 5 " + t.TxtSecurity4.str() + client.SecurityPhone.str());
    w.Line(left(city.CityName.view()) + "|");
    w.Line(left(client.ClientZip.view()) + "|");
    if (w.Cancelled())
        return;
    w.Line(kRule);
    w.Line({});
    WritePartitionTable(w, client);
    w.Line(kRule);
    w.Line({});
    w.Line(" " + t.TxtPermanentMemo.str());
    w.Line({});
    for (const auto& memo : client.PermanentMemo)
        w.Line("   " + memo.str());
    w.Line("   " + client.ClientEmail.str());
    w.Line(kRule);
    w.Line({});
    TInstallerRecord installer;
    // The number set here selects the installer that ReadInstaller fetches into the same record.
    installer.InstallerNumber = client.ClientInstaller;
    ReadInstaller(installer);
    w.Line(" " + t.TxtInstallationInformation.str() + installer.InstallerName.str());
    w.Line({});
    w.Line("   " + t.TxtInstallationDate.str() + FormatDate(client.InstallationDate, 'i'));
    w.Line("   " + t.TxtInformation.str() + client.InstallationInfo[0].str());
    // The first information line stands beside its caption; the others carry the blank text in the
    // caption's place.
    for (size_t i = 1; i < client.InstallationInfo.size(); ++i)
        w.Line("   " + t.TxtBlank.str() + client.InstallationInfo[i].str());
    w.Line("   " + t.TxtReceiverPhoneNum.str() + client.ReceiverPhone.str());
    w.Line("   " + t.TxtTransmitterPhoneNum.str() + client.TransmitterPhone.str());
    w.Line(kRule);
    w.Line({});
    if (w.Cancelled())
        return;
    w.Line(" " + t.TxtGroupsList.str());
    w.Line({});
    // Shared by both lines: the second starts where the first stopped, so at most ten group names
    // are printed.
    int slot = 1;
    for (int line = 0; line < 2; ++line)
        w.Line("   " + GroupSlotsLine(w, client, slot));
    w.Line(kRule);
    w.Line(w.Footer(client.Account.view()));
}

// Prints the codes of the chosen partitions in the order of the characters given; a character that
// names no partition is passed over, and a repeated one prints its partition again. Each partition
// starts on a new page.
void WriteAlarmCodes(TListWriter& w, const TClientRecord& client, std::string_view partitions) {
    constexpr int kPerPage = 45;
    for (char c : partitions) {
        const int k = PartitionOf(c);
        if (w.Cancelled())
            return;
        if (k < 0)
            continue;
        // `left` equal to kPerPage means that no page is open. The heading waits for the first
        // printable code, so a partition without one gives no page, and one with exactly 45 gives
        // no empty second page.
        int left = kPerPage;
        const bool done = ForEachCode(w, client, k, [&](const TCodeEntry& e) {
            if (e.CodePattern.empty() || e.CodeDescription.empty())
                return;
            if (left == kPerPage) {
                SectionHeading(w, client, w.t().TxtAlarmCodes2.view(), 2);
                PartitionLine(w, client, k);
                w.Lines(2);
            }
            w.Line(" " + PaddedTo(e.CodePattern.view(), 18) + PaddedTo(e.CodeDescription.view(), 42) +
                   e.Procedure1.str());
            if (--left == 0) {
                EndPage(w, client, 1);
                left = kPerPage;
            }
        });
        // A cancelled walk returns at once and leaves the open page without filler or footer.
        if (!done)
            return;
        // The filler stands in for the codes not printed. With 10 codes `left` is 35: 9 heading
        // lines + 10 codes + 36 empty lines + the footer = 56, the same as a full page (9 + 45 + 1
        // + 1).
        if (left < kPerPage && !w.Cancelled())
            EndPage(w, client, left + 1);
    }
}

void WriteAlarmCodesMemo(TListWriter& w, const TClientRecord& client, std::string_view partitions) {
    constexpr int kPerPage = 9;
    const auto& t = w.t();
    // An empty date gives an empty label, so the word "from" or "till" is not printed without a
    // date behind it.
    const auto label = [](std::string_view word, const TDateRec& date) {
        const std::string text = FormatDate(date, 'I');
        return text.empty() ? text : std::string(word) + " " + text;
    };
    for (char c : partitions) {
        const int k = PartitionOf(c);
        if (w.Cancelled())
            return;
        if (k < 0)
            continue;
        int left = kPerPage;
        const bool done = ForEachCode(w, client, k, [&](const TCodeEntry& e) {
            // Only codes that have a note are listed; a negative link means none.
            if (e.CodePattern.empty() || e.CodeDescription.empty() || e.NoteLink < 0)
                return;
            TCodeNote note;
            // When the note cannot be read it is cleared, so the code still takes its five lines
            // and the page count holds.
            if (!ReadCodeNote(note, e.NoteLink))
                ClearCodeNote(note);
            if (left == kPerPage) {
                SectionHeading(w, client, t.TxtAlarmCodesMemo.view(), 1);
                PartitionLine(w, client, k);
                w.Lines(2);
            }
            const auto& n = note.NoteLines;
            w.Line(" " + PaddedTo(e.CodePattern.view(), 17) + e.CodeDescription.str());
            w.Line(" " + PaddedTo(label(t.TxtFrom.view(), note.NoteBegin), 17) + n[0].str() + " " + n[1].str());
            w.Line(" " + PaddedTo(label(t.TxtTill.view(), note.NoteEnd), 17) + n[2].str() + " " + n[3].str());
            w.Line(std::string(18, ' ') + n[4].str() + " " + n[5].str());
            w.Line(kRule);
            if (--left == 0) {
                EndPage(w, client, 1);
                left = kPerPage;
            }
        });
        if (!done)
            return;
        // Each entry is five lines high, so every one missing needs five empty lines. With 4
        // entries `left` is 5: 8 heading lines + 20 + 26 + the footer = 55, as on a full page (8 +
        // 45 + 1 + 1).
        if (left < kPerPage && !w.Cancelled())
            EndPage(w, client, 5 * left + 1);
    }
}

// Works through the partitions and counts its pages in the same way as WriteAlarmCodes, but takes
// the users from a table loaded whole for each partition.
void WriteIdInformation(TListWriter& w, const TClientRecord& client, std::string_view partitions) {
    constexpr int kPerPage = 45;
    for (char c : partitions) {
        const int k = PartitionOf(c);
        if (w.Cancelled())
            return;
        if (k < 0)
            continue;
        const auto u = LoadUsers(client.Partitions[static_cast<size_t>(k)].FirstUserBlock);
        int left = kPerPage;
        for (const TUserEntry& user : u->users) {
            if (!w.Yield())
                return;
            // A user needs a name and at least one of passcard and code to be listed.
            if (user.UserName.empty() || (user.Passcard.empty() && user.UserCode.empty()))
                continue;
            if (left == kPerPage) {
                SectionHeading(w, client, w.t().TxtIDInformation.view(), 2);
                PartitionLine(w, client, k);
                w.Lines(2);
            }
            w.Line(PaddedTo(user.UserCode.view(), 17) + PaddedTo(user.UserName.view(), 42) + user.Passcard.str());
            if (--left == 0) {
                EndPage(w, client, 1);
                left = kPerPage;
            }
        }
        if (left < kPerPage && !w.Cancelled())
            EndPage(w, client, left + 1);
    }
}

// Covers every partition that has users, whatever partitions were chosen for the other sections.
// Only the first ten places of the user table are looked at.
void WriteContactNotification(TListWriter& w, const TClientRecord& client) {
    constexpr int kResponsibles = 10;
    const auto& t = w.t();
    for (int k = 0; k < kPartitionCount; ++k) {
        const TPartitionBlock& p = client.Partitions[static_cast<size_t>(k)];
        if (w.Cancelled())
            return;
        if (p.FirstUserBlock < 0)
            continue;
        const auto u = LoadUsers(p.FirstUserBlock);
        int printed = 0;
        for (int n = 1; n <= kResponsibles; ++n) {
            if (!w.Yield())
                return;
            const TUserEntry& user = u->users[static_cast<size_t>(n - 1)];
            // A name and one of the first two phones are required; a third phone alone does not
            // list the user.
            if (user.UserName.empty() || (user.UserPhone1.empty() && user.UserPhone2.empty()))
                continue;
            if (printed == 0) {
                SectionHeading(w, client, t.TxtContactNotification.view(), 1);
                std::string line = " " + t.TxtPartition.str() + " " + std::to_string(k);
                if (!p.PartitionName.empty())
                    line += " : " + p.PartitionName.str();
                w.Line(line);
                w.Lines(2);
            }
            // The characters follow the user's place in the table, not the number printed, so a
            // skipped user leaves a gap. Place 1 has 6, 7, 8; place 2 has 9, A, B; place 10 has X,
            // Y, Z, the end of the string. More places would need a longer kStepLetters.
            const auto letter = [n](int i) { return std::string(1, kStepLetters[3 * n - 3 + i]); };
            // Cut to 35 so that, with the blank in front, the name takes 36 of the 37 columns and
            // does not touch the phone title.
            const std::string name = user.UserName.str().substr(0, 35);
            w.Line(PaddedTo(" " + name, 37) + PaddedTo(user.PhoneTitle1.view(), 17) + letter(0) + " : " +
                   user.UserPhone1.str());
            w.Line(std::string(37, ' ') + PaddedTo(user.PhoneTitle2.view(), 17) + letter(1) + " : " +
                   user.UserPhone2.str());
            w.Line(std::string(37, ' ') + PaddedTo(user.PhoneTitle3.view(), 17) + letter(2) + " : " +
                   user.UserPhone3.str());
            std::string holidays = std::string(37, ' ') + PaddedTo(t.TxtHolidays2.view(), 19) + ": ";
            // One date is enough to print the period; with neither, only the caption stands.
            if (!IsDateEmpty(user.AbsenceBegin) || !IsDateEmpty(user.AbsenceEnd))
                holidays +=
                    FormatDate(user.AbsenceBegin, 'I') + " " + t.TxtTill.str() + " " + FormatDate(user.AbsenceEnd, 'I');
            w.Line(holidays);
            w.Line(kRule);
            ++printed;
        }
        // Each user takes five lines and the filler is reckoned for nine. Nine users leave 1 empty
        // line; ten would give 5 x -1 + 1 = -4, which is held at 0.
        if (printed > 0)
            EndPage(w, client, std::max(0, 5 * (9 - printed) + 1));
    }
}

// Prints up to three schedules a page, for every partition linked to one. A full page is closed
// only when another schedule follows, so the last page is always left to the code after the loop.
void WriteWorkSchedules(TListWriter& w, const TClientRecord& client) {
    const auto& t = w.t();
    int onPage = 0;
    bool any = false;
    for (int k = 0; k < kPartitionCount; ++k) {
        const int32_t link = client.Partitions[static_cast<size_t>(k)].ScheduleLink;
        if (link < 0)
            continue;
        if (w.Cancelled())
            return;
        TScheduleRecord s;
        (void)ReadSchedule(link, s, w.config()); // an unreadable schedule prints as the default one
        // The first schedule opens a page; later ones do so only after three, closing the full
        // page first.
        if (!any || onPage == 3) {
            if (onPage == 3)
                EndPage(w, client, 9);
            SectionHeading(w, client, t.TxtWorkSchedule.view(), 2);
            onPage = 0;
            any = true;
        }
        const std::string number = std::to_string(k);
        w.Line("   " + t.TxtPartition.str() + number +
               std::string(static_cast<size_t>(std::max<int>(0, 19 - static_cast<int>(t.TxtPartition.view().size()) -
                                                                    static_cast<int>(number.size()))),
                           ' ') +
               t.TxtSunMonTueWed.str());
        w.Line({});
        for (int p = 1; p <= kSchedulePeriodCount && !w.Cancelled(); ++p) {
            const auto times = [&](bool opening) {
                std::string line;
                for (int d = 0; d < kScheduleDayCount; ++d) {
                    const TScheduleDay& day = s.Days[static_cast<size_t>(d)];
                    line += DayTime((opening ? day.Opening : day.Closing).Time[static_cast<size_t>(p - 1)]);
                    line += d < kScheduleDayCount - 1 ? "  " : " ";
                }
                return line;
            };
            // The blank, period digit, blank and colon take four columns, like the three blanks
            // and colon of the closing line. With both captions padded to 14, opening and closing
            // times stand under each other.
            std::string opening =
                "   " + t.TxtOpening3.str() + " " + std::to_string(p) + " :" +
                std::string(static_cast<size_t>(std::max<int>(0, 14 - static_cast<int>(t.TxtOpening3.view().size()))),
                            ' ') +
                times(true);
            // The star for a period in force is printed only when the period is enabled.
            if (s.Enabled[static_cast<size_t>(p - 1)] != 0)
                opening += "  " + t.TxtYes.str() + " " + (s.InForce[static_cast<size_t>(p - 1)] != 0 ? "*" : "");
            else
                opening += "  " + t.TxtNo.str() + " ";
            w.Line(opening);
            w.Line("   " + t.TxtClosing3.str() + "   :" +
                   std::string(
                       static_cast<size_t>(std::max<int>(0, 14 - static_cast<int>(t.TxtClosing3.view().size()))), ' ') +
                   times(false));
        }
        w.Line(kRule);
        ++onPage;
    }
    // `onPage` is 1, 2 or 3 here. Each schedule missing from the page adds 13 empty lines: 10
    // after three, 23 after two, 36 after one. A change in the height of a schedule must change
    // these numbers too.
    if (any && !w.Cancelled())
        EndPage(w, client, onPage == 1 ? 36 : onPage == 2 ? 23 : 10);
}

void WritePageTexts(TListWriter& w, const TClientRecord& client) {
    const auto& t = w.t();
    int found = 0;
    for (int n = 0; n <= 9; ++n) {
        if (w.Cancelled())
            return;
        const std::string name = PageTextFileName(client.Account.view(), n);
        // The name is empty because of the account, not of `n`, so no later page could have one
        // either.
        if (name.empty())
            return;
        TRecordFile f;
        // Opened with a record length of 1, so the record count below is the file's size in bytes.
        // A page whose file does not open is skipped.
        if (OpenRecordFileRead(f, name, 1) != 0)
            continue;
        std::string bytes(static_cast<size_t>(std::clamp<int64_t>(f.RecordCount(), 0, kMaxPageTextBytes)), '\0');
        // An empty file counts as read and still prints its page caption.
        const bool read = bytes.empty() || f.ReadAt(0, bytes.data(), static_cast<int>(bytes.size()));
        CloseRecordFile(f);
        if (!read)
            continue;
        // Two texts share a heading. `found` counts only texts that were read, so with files 0, 3
        // and 7 the headings stand before 0 and 7.
        if (found % 2 == 0)
            SectionHeading(w, client, t.TxtPictures.view(), 2);
        ++found;
        w.Line(t.TxtPage.str() + std::to_string(n + 1));
        w.Lines(2);
        size_t from = 0;
        while (from < bytes.size()) {
            if (!w.Yield())
                return;
            // The last line may lack its newline. A newline at the very end adds no empty line,
            // because `from` then equals the size and the loop stops.
            size_t end = bytes.find('\n', from);
            if (end == std::string::npos)
                end = bytes.size();
            std::string line = bytes.substr(from, end - from);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            w.Line(line.substr(0, kPageTextLineBytes));
            from = end + 1;
        }
    }
    // One break closes the whole section, without a footer, and only when some text was printed.
    if (found > 0 && !w.Cancelled())
        w.PageBreak();
}

// The order of the sections is fixed here and does not depend on the request. Cancellation is
// checked again before each one, so none starts after the run was stopped.
void WriteDossier(TListWriter& w, const TClientRecord& client, const TCityRecord& city,
                  const TDossierSections& sections, std::string_view partitions) {
    if (sections.general && !w.Cancelled()) {
        WriteAccountInformation(w, client, city);
        // The sections called below break their own pages; only the account page needs it done
        // here.
        w.PageBreak();
    }
    if (sections.codes && !w.Cancelled())
        WriteAlarmCodes(w, client, partitions);
    if (sections.codeMemo && !w.Cancelled())
        WriteAlarmCodesMemo(w, client, partitions);
    if (sections.idInfo && !w.Cancelled())
        WriteIdInformation(w, client, partitions);
    if (sections.contacts && !w.Cancelled())
        WriteContactNotification(w, client);
    if (sections.schedules && !w.Cancelled())
        WriteWorkSchedules(w, client);
    if (sections.pageTexts && !w.Cancelled())
        WritePageTexts(w, client);
}

} // namespace korv
