// The procedure rows of the alarm screen: an event's step codes laid out as rows to call, and what
// a row's number cell is when the operator works the row (a number to dial, a link to open, or a
// text only shown).
//
// Step codes, one character a row, in calling order:
//   "0" "1"        telephone 1 / 2 of the current partition (the rows that ask for a pass word)
//   "2" "3" "4"    the city's first police / fire / emergency number; the expansion adds the second
//                  and third ("!" "@", "#" "$", "%" "^") after the first occurrence of each
//   "5"            the account's security word (read to the caller, never dialled)
//   "6".."Z"       telephone (k mod 3) + 1 of responsible (k div 3) + 1, k the index in "6789AB..Z"
//   "*acct,"       no row: the responsible rows that follow are those of account acct (same
//                  partition number) when it exists and that partition has users
// A code whose number is empty gives no row. The rows end with the closing row "Save Event".
//
// Texts are station bytes throughout.
#pragma once

#include "store/accounts/Cities.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Users.h"
#include "store/config/Session.h"
#include "store/text/LangueTable.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

// The responsible codes in order: index k calls telephone k mod 3 + 1 of responsible k div 3 + 1.
inline constexpr std::string_view kResponsibleCodes = "6789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// The procedure of a special event made by hand: every partition and responsible telephone.
inline constexpr std::string_view kSpecialEventSteps = "016789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// The label and the number of a row are kept within this many bytes when it is logged.
inline constexpr int kRowLabelAndNumberMost = 51;
// The title column of the public-service rows: its run of blanks marks them.
inline constexpr int kPublicServiceTitleBlanks = 20;

struct TProcedureRow {
    std::string label;  // column 0: who is called
    std::string title;  // column 1: the telephone's title, 20 blanks for a public service
    std::string number; // column 2
    char code = 0;      // the step code that made it; 0 for the closing row

    bool operator==(const TProcedureRow&) const = default;
};

struct TProcedure {
    // The rows to call, then the closing row (its index is lastRow).
    std::vector<TProcedureRow> rows;
    int lastRow = 0;
    // The rows that codes "0" and "1" made, -1 for none: only they ask for the answerer's pass word.
    std::array<int, 2> partitionPhoneRows{-1, -1};

    bool IsPartitionPhoneRow(int row) const {
        return row >= 0 && (row == partitionPhoneRows[0] || row == partitionPhoneRows[1]);
    }
};

// What the expansion reads besides the codes.
struct TProcedureSources {
    std::string phone1, phone2; // the current partition's telephones
    TCityRecord city;
    std::string securityWord;
    // The first user block of the current partition (-1 none).
    int32_t userBlock = -1;
    // The first user block of the same partition of another account; -1 when the account does not
    // exist (or may not be seen) or that partition has no users.
    std::function<int32_t(std::string_view account)> accountUserBlock;
    // The ten responsibles of a user block, absent ones with their telephones blanked.
    std::function<void(int32_t block, TUserCallList& rows)> loadResponsibles;
};

// The step codes after the expansion's insertion of the second and third public-service numbers.
std::string InsertPublicServiceCodes(std::string_view steps);

// Lays out the rows of `steps`.
TProcedure ExpandProcedure(std::string_view steps, const TProcedureSources& sources, const TLangueTable& texts);

// The sources of the client's current partition (the other accounts read as `session` may see them,
// the responsibles from USERID.DAC filtered by today's date).
TProcedureSources ProcedureSourcesFor(const TClientRecord& client, const TCityRecord& city, const Session& session);

// --- Working a row ---

// A public-service row (police, fire, emergency): its title holds the run of blanks. Choosing one
// sets the event's dialled flag.
bool IsPublicServiceRow(const TProcedureRow& row);

// The label shortened from its end (whole characters) so that label and number hold at most 51 bytes.
void ShortenRowLabel(TProcedureRow& row);

// What the number cell of a row is, and so what choosing the row does with it.
enum class TRowTarget {
    None,     // empty, or a row whose cell is not to leave the screen (the security word)
    Dial,     // a telephone number: dialled through the dial modem
    OpenLink, // an http, https or mailto address, or an existing document that is no program
    ShowOnly, // something that looks like a link but is none of those: shown, never run
};
TRowTarget RowTarget(const TProcedureRow& row);

// The characters a modem may dial: digits, "*", "#", "," (pause), "P", "T", "W". Everything else
// (blanks, hyphens, letters, CR, LF) is dropped.
std::string DialableText(std::string_view text);

// The dial command of a number: "ATS7=5DT" + the prefix's dialable text + the number's digits and
// commas only (the letters of "POSTE 22" are no dial modifiers), and a carriage return; empty when
// the number holds no digit (nothing is dialled).
std::string DialCommand(std::string_view prefix, std::string_view number);

} // namespace korv
