// The detailed account dossier: the sections of one account, each laying out its own 80-column pages
// with a heading (an empty line, the account heading, the section's title and the account's name
// centred) and a footer (" <account>", today at column 69) pushed down by empty lines.
//
//   account information  one page: premises and emergency numbers side by side, the partition
//                        table, the permanent memo and e-mail, the installer and installation
//                        lines, the receiver and transmitter, up to ten groups on two lines
//   alarm codes          per chosen partition, 45 codes a page: pattern (18), description (42),
//                        the first procedure
//   alarm codes memo     per chosen partition, 9 codes that carry a note a page, 5 lines each
//   ID information       per chosen partition, 45 users a page: number (17), name (42), passcard
//   contact notification per partition that has users, one page of its first ten users (the
//                        responsibles) that have a first or second telephone, 5 lines each
//   work schedules       three partition schedules a page: five periods, opening and closing times
//                        of every day
//   page texts           the account's page-text files 0 to 9 of the data folder, two a heading
//
// A section stops at its next entry once the run is cancelled.
#pragma once

#include "reports/lists/ListWriter.h"

#include <string_view>

namespace korv {

struct TClientRecord;
struct TCityRecord;

struct TDossierSections {
    bool general = false;
    bool codes = false;
    bool codeMemo = false;
    bool idInfo = false;
    bool contacts = false;
    bool schedules = false;
    bool pageTexts = false;
};

// `partitions`: "0".."9" and "A" (10), in the order to print; other characters are passed over.
void WriteAccountInformation(TListWriter& w, const TClientRecord& client, const TCityRecord& city);
void WriteAlarmCodes(TListWriter& w, const TClientRecord& client, std::string_view partitions);
void WriteAlarmCodesMemo(TListWriter& w, const TClientRecord& client, std::string_view partitions);
void WriteIdInformation(TListWriter& w, const TClientRecord& client, std::string_view partitions);
void WriteContactNotification(TListWriter& w, const TClientRecord& client);
void WriteWorkSchedules(TListWriter& w, const TClientRecord& client);
void WritePageTexts(TListWriter& w, const TClientRecord& client);

// The chosen sections in their fixed order, the account information followed by a page break.
void WriteDossier(TListWriter& w, const TClientRecord& client, const TCityRecord& city,
                  const TDossierSections& sections, std::string_view partitions);

// The data-folder name of page text `n` (0..9) of the account: "\KORV\<account>.P<n>"; empty when
// the account is not a stored account number (so that no record text steers the path).
std::string PageTextFileName(std::string_view account, int n);

} // namespace korv
