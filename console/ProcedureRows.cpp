/*
 * Turns a string of step codes into the rows an operator works through, then decides what each
 * row's number cell can do. ProcedureSourcesFor gathers the partition's data and two callbacks;
 * ExpandProcedure walks the codes, reading responsibles through those callbacks, and FillRow
 * builds one row per code. The later helpers work on finished rows and rely on what FillRow put
 * there: the blank title of a public service and the step code kept in each row.
 */
#include "console/ProcedureRows.h"

#include "store/base/LinkTargets.h"
#include "store/base/TextHelpers.h"

#include <algorithm>
#include <memory>

namespace korv {

namespace {

// Three codes in a row share one responsible, so the 30 codes reach indexes 0 to 9 and k must stay
// below 30.
const TUserCallRow& Responsible(const TUserCallList& rows, int k) {
    return rows[static_cast<size_t>(k / 3)];
}

// Fills `row` by code c; false when c is no step code (the row stays empty).
bool FillRow(char c, const TProcedureSources& s, const TUserCallList& responsibles, const TLangueTable& t,
             TProcedureRow& row) {
    // IsPublicServiceRow later recognises these rows by this run of blanks, so the title must not
    // be trimmed.
    const std::string blanks(kPublicServiceTitleBlanks, ' ');
    auto service = [&](std::string_view label, std::string_view number) {
        row = {std::string(label), blanks, std::string(number), c};
    };
    switch (c) {
    case '0':
        row = {t.TxtAccountPhoneNumber.str(), "", s.phone1, c};
        return true;
    case '1':
        row = {t.TxtAccountPhoneNumber.str(), "", s.phone2, c};
        return true;
    case '2':
        service(t.TxtPolice3.view(), s.city.PolicePhone1.view());
        return true;
    case '!':
        service(t.TxtPolice3.view(), s.city.PolicePhone2.view());
        return true;
    case '@':
        service(t.TxtPolice3.view(), s.city.PolicePhone3.view());
        return true;
    case '3':
        service(t.TxtFireDept3.view(), s.city.FirePhone1.view());
        return true;
    case '#':
        service(t.TxtFireDept3.view(), s.city.FirePhone2.view());
        return true;
    case '$':
        service(t.TxtFireDept3.view(), s.city.FirePhone3.view());
        return true;
    case '4':
        service(t.TxtEmergency3.view(), s.city.AmbulancePhone1.view());
        return true;
    case '%':
        service(t.TxtEmergency3.view(), s.city.AmbulancePhone2.view());
        return true;
    case '^':
        service(t.TxtEmergency3.view(), s.city.AmbulancePhone3.view());
        return true;
    case '5':
        row = {t.TxtSecurity3.str(), "", s.securityWord, c};
        return true;
    default:
        break;
    }
    // For example 'A' is at index 4: 4 / 3 gives the second responsible and 4 % 3 = 1 gives Title2
    // and Phone2.
    const size_t k = kResponsibleCodes.find(c);
    if (c == 0 || k == std::string_view::npos)
        return false;
    const TUserCallRow& r = Responsible(responsibles, static_cast<int>(k));
    switch (k % 3) {
    case 0:
        row = {r.Name.str(), r.Title1.str(), r.Phone1.str(), c};
        break;
    case 1:
        row = {r.Name.str(), r.Title2.str(), r.Phone2.str(), c};
        break;
    default:
        row = {r.Name.str(), r.Title3.str(), r.Phone3.str(), c};
        break;
    }
    return true;
}

} // namespace

std::string InsertPublicServiceCodes(std::string_view steps) {
    std::string work(steps);
    // "0324" becomes "032!@4", then "03#$2!@4", then "03#$2!@4%^". The inserted characters are
    // never 2, 3 or 4, so one insertion cannot mislead the next search.
    for (auto [code, extra] : {std::pair<char, const char*>{'2', "!@"}, {'3', "#$"}, {'4', "%^"}}) {
        const size_t at = work.find(code);
        if (at != std::string::npos)
            work.insert(at + 1, extra);
    }
    return work;
}

TProcedure ExpandProcedure(std::string_view steps, const TProcedureSources& sources, const TLangueTable& texts) {
    TProcedure p;
    std::string work = InsertPublicServiceCodes(steps);
    int32_t source = sources.userBlock;
    // Starts true so the partition's own responsibles are read at the first code; after that only
    // an account switch reads again, not each row.
    bool reload = true;
    TUserCallList responsibles{};
    while (!work.empty()) {
        const char c = work.front();
        const size_t comma = work.find(',');
        // A '*' with no comma after it is dropped alone, and what follows is read as ordinary
        // codes.
        if (c == '*' && comma != std::string::npos && comma >= 1) {
            std::string account = work.substr(1, comma - 1);
            CutText(account, kAccountNumberCapacity);
            if (sources.accountUserBlock) {
                // A negative answer keeps the block in use so far, which may come from an earlier
                // account switch.
                const int32_t other = sources.accountUserBlock(account);
                if (other >= 0)
                    source = other;
            }
            work.erase(0, comma + 1);
            reload = true;
        } else {
            work.erase(0, 1);
        }
        if (reload) {
            // Emptied first so that no responsible of the previous block remains when there is no
            // loader.
            responsibles = TUserCallList{};
            if (sources.loadResponsibles)
                sources.loadResponsibles(source, responsibles);
            reload = false;
        }
        // After an account switch c is still '*', which FillRow refuses, so the switch itself adds
        // no row.
        TProcedureRow row;
        if (!FillRow(c, sources, responsibles, texts, row) || row.number.empty())
            continue;
        // The index is taken before the push, so it is the row's own; if a code is repeated, the
        // last row wins.
        if (c == '0' || c == '1')
            p.partitionPhoneRows[c == '0' ? 0 : 1] = static_cast<int>(p.rows.size());
        p.rows.push_back(std::move(row));
    }
    p.lastRow = static_cast<int>(p.rows.size());
    p.rows.push_back({texts.TxtSaveEvent.str(), "", "", 0});
    return p;
}

TProcedureSources ProcedureSourcesFor(const TClientRecord& client, const TCityRecord& city, const Session& session) {
    // A partition number beyond the last one reads the last partition.
    const int partition = std::min<int>(client.CurrentPartition, kPartitionCount - 1);
    const TPartitionBlock& block = client.Partitions[static_cast<size_t>(partition)];
    TProcedureSources s;
    s.phone1 = block.PartitionPhone1.str();
    s.phone2 = block.PartitionPhone2.str();
    s.city = city;
    s.securityWord = client.SecurityPhone.str();
    s.userBlock = block.FirstUserBlock;
    // The session is held by reference, so it must outlive the returned sources; the partition
    // number is copied.
    s.accountUserBlock = [partition, &session](std::string_view account) -> int32_t {
        auto other = std::make_unique<TClientRecord>();
        // Stays negative unless the load sets it, which is how an account not found is told apart.
        int32_t recno = -1;
        LoadClient(account, recno, *other, session);
        if (recno < 0 || account.empty())
            return -1;
        return other->Partitions[static_cast<size_t>(partition)].FirstUserBlock;
    };
    s.loadResponsibles = [](int32_t first, TUserCallList& rows) {
        LoadUserCallList(first, rows);
        FilterUserCallList(rows);
    };
    return s;
}

bool IsPublicServiceRow(const TProcedureRow& row) {
    return row.title.find(std::string(kPublicServiceTitleBlanks - 1, ' ')) != std::string::npos;
}

void ShortenRowLabel(TProcedureRow& row) {
    const int total = static_cast<int>(row.label.size() + row.number.size());
    if (total <= kRowLabelAndNumberMost)
        return;
    // With a 40-byte label and a 20-byte number the label is cut to 31. The number is never cut;
    // one longer than 51 bytes gives a limit of 0, not a negative one.
    CutText(row.label, std::max(0, kRowLabelAndNumberMost - static_cast<int>(row.number.size())));
}

TRowTarget RowTarget(const TProcedureRow& row) {
    // The security word is ruled out before its text is classified, so one made of digits is not
    // offered for dialling.
    if (row.number.empty() || row.code == '5')
        return TRowTarget::None;
    const TLink link = ClassifyLink(row.number);
    switch (link.kind) {
    case TLinkKind::NotALink:
        return TRowTarget::Dial;
    case TLinkKind::Url:
    case TLinkKind::Document:
        return TRowTarget::OpenLink;
    case TLinkKind::Refused:
        break;
    }
    return TRowTarget::ShowOnly;
}

// The letters are matched in upper case only: "9,t 555-12" gives "9,55512".
std::string DialableText(std::string_view text) {
    std::string out;
    for (char c : text)
        if ((c >= '0' && c <= '9') || c == '*' || c == '#' || c == ',' || c == 'P' || c == 'T' || c == 'W')
            out += c;
    return out;
}

std::string DialCommand(std::string_view prefix, std::string_view number) {
    std::string digits;
    for (char c : number)
        if ((c >= '0' && c <= '9') || c == ',')
            digits += c;
    // Only the number is tested: one holding just commas gives no command, even when the prefix
    // has digits.
    if (std::none_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    // Prefix "9,W" and number "555-1234" give "ATS7=5DT9,W5551234" and the carriage return; the
    // prefix keeps its modifiers.
    return "ATS7=5DT" + DialableText(prefix) + digits + "\r";
}

} // namespace korv
