#include "accounts/AccountImport.h"

#include "platform/DurableFile.h"
#include "platform/OutsideFile.h"
#include "platform/Paths.h"
#include "store/accounts/AlarmCodes.h"
#include "store/accounts/Clients.h"
#include "store/accounts/NewClients.h"
#include "store/accounts/SearchCopies.h"
#include "store/accounts/Users.h"
#include "store/base/CodePage.h"
#include "store/base/FileAccess.h"
#include "store/base/TextHelpers.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <unistd.h>

namespace korv {

namespace {

// Read in blocks; a line longer than any the three layouts can hold is passed over, not kept.
constexpr size_t kReadBlock = 64 * 1024;
// New accounts claimed under one hold of the account index: the first batch of a run, and the most a
// batch grows to (each batch twice the one before). Each batch is synced before its hold ends, so a
// long import takes few holds, while a short one holds the index briefly.
constexpr size_t kFirstClaimBatch = 500;
constexpr size_t kMostClaimBatch = 2000;

// A file to import, read in blocks. It is looked at whole first (NUL bytes, UTF-8), in blocks too.
class ImportFile {
public:
    ImportFile(std::string name, const std::string& path) : name_(std::move(name)), path_(path) {}

    // Opens and looks at the file; a reason for the log when it cannot be imported.
    Status Open() {
        int64_t size = 0;
        if (Status s = platform::OpenOutsideFile(path_, kImportFileMaxBytes, &file_, &size); !s.ok())
            return s;
        // Whole UTF-8 sequences are judged across the blocks; a NUL byte is no text in either form.
        std::vector<char> block(kReadBlock);
        bool first = true, valid = true, wide = false;
        int pending = 0; // continuation bytes still owed
        char last = '\n';
        for (;;) {
            const int64_t n = platform::ReadBlock(file_.fd(), block.data(), block.size());
            if (n < 0)
                return Status::IOError("cannot read " + path_);
            if (n == 0)
                break;
            size_t i = 0;
            if (first && n >= 3 && std::string_view(block.data(), 3) == "\xEF\xBB\xBF") {
                bom_ = true;
                i = 3;
            }
            first = false;
            last = block[static_cast<size_t>(n) - 1];
            for (; i < static_cast<size_t>(n); ++i) {
                const auto b = static_cast<uint8_t>(block[i]);
                if (b == '\n')
                    ++lines_;
                if (b == 0)
                    return Status::InvalidArgument(name_ + " holds NUL bytes: it is not a text file");
                if (b >= 0x80)
                    wide = true;
                if (!valid)
                    continue;
                if (pending > 0) {
                    if ((b & 0xC0) != 0x80)
                        valid = false;
                    --pending;
                } else if (b >= 0xC2 && b <= 0xDF) {
                    pending = 1;
                } else if (b >= 0xE0 && b <= 0xEF) {
                    pending = 2;
                } else if (b >= 0xF0 && b <= 0xF4) {
                    pending = 3;
                } else if (b >= 0x80) {
                    valid = false;
                }
            }
            empty_ = false;
        }
        if (last != '\n')
            ++lines_;
        utf8_ = bom_ || (valid && pending == 0 && wide);
        if (!platform::RewindFile(file_.fd()))
            return Status::IOError("cannot read " + path_);
        return Status::OK();
    }

    bool empty() const { return empty_; }
    bool utf8() const { return utf8_; }
    const std::string& name() const { return name_; }

    // The next line without its line end; false at the end. `tooLong` tells a line cut short.
    bool NextLine(std::string* line, bool* tooLong, bool* failed) {
        line->clear();
        *tooLong = false;
        bool any = false;
        for (;;) {
            if (at_ == end_) {
                const int64_t n = platform::ReadBlock(file_.fd(), buffer_.data(), buffer_.size());
                if (n < 0)
                    *failed = true;
                if (n <= 0)
                    break;
                at_ = 0;
                end_ = static_cast<size_t>(n);
                if (skipBom_) {
                    skipBom_ = false;
                    if (bom_)
                        at_ = 3;
                }
            }
            any = true;
            const char* from = buffer_.data() + at_;
            const auto* nl = static_cast<const char*>(std::memchr(from, '\n', end_ - at_));
            const size_t take = nl ? static_cast<size_t>(nl - from) : end_ - at_;
            const size_t room = kImportLineMaxBytes - std::min(line->size(), kImportLineMaxBytes);
            if (take > room)
                *tooLong = true;
            line->append(from, std::min(take, room));
            at_ += take;
            if (nl) {
                ++at_;
                break;
            }
        }
        if (!any)
            return false;
        ++number_;
        while (!line->empty() && line->back() == '\r')
            line->pop_back();
        return true;
    }
    int number() const { return number_; }
    // The lines NextLine gives, as counted by Open.
    int lines() const { return lines_; }

private:
    std::string name_;
    std::string path_;
    platform::FileHandle file_;
    bool bom_ = false, utf8_ = false, empty_ = true, skipBom_ = true;
    std::vector<char> buffer_ = std::vector<char>(kReadBlock);
    size_t at_ = 0, end_ = 0;
    int lines_ = 0;
    int number_ = 0;
};

std::string At(int line) {
    return " (line " + std::to_string(line) + ")";
}
std::string Quoted(std::string_view s) {
    return "'" + std::string(s) + "'";
}

class ImportLog {
public:
    explicit ImportLog(std::string path) : path_(std::move(path)) {}
    Status Open() { return platform::CreateOutsideFile(path_, &file_); }
    void Line(const std::string& text) {
        ++count_;
        buffer_ += text;
        buffer_ += '\n';
        if (buffer_.size() >= kReadBlock)
            Flush();
    }
    // Flushed to the disk: what the sheet tells the operator to read is there.
    bool Close() {
        Flush();
        bool ok = file_.valid() && !failed_ && platform::SyncFile(file_.fd(), path_).ok();
        ok = file_.Close() == 0 && ok;
        return ok;
    }
    int count() const { return count_; }
    const std::string& path() const { return path_; }

private:
    void Flush() {
        if (file_.valid() && !buffer_.empty() && !platform::WriteBlock(file_.fd(), buffer_.data(), buffer_.size()))
            failed_ = true;
        buffer_.clear();
    }
    std::string path_;
    platform::FileHandle file_;
    std::string buffer_;
    int count_ = 0;
    bool failed_ = false;
};

// A line as the station stores it: converted from UTF-8 when the file is UTF-8, control characters
// but the separator removed (told). Nullopt when the line is passed over, told with its line number:
// too long, or holding characters the station's code page cannot hold (named; never stored as
// other bytes).
std::optional<std::string> StationLine(ImportFile& file, const std::string& raw, bool tooLong, char sep,
                                       ImportLog& log) {
    const int n = file.number();
    if (tooLong) {
        log.Line("In " + file.name() + " the line is longer than " + std::to_string(kImportLineMaxBytes) +
                 " bytes; ignored" + At(n));
        return std::nullopt;
    }
    std::string text;
    if (file.utf8()) {
        if (const std::string lacking = UnencodableCharacters(raw, StationCodePage()); !lacking.empty()) {
            log.Line("In " + file.name() + " the line holds characters the station's code page cannot hold: " +
                     lacking + "; ignored" + At(n));
            return std::nullopt;
        }
        EncodeUtf8(raw, StationCodePage(), &text);
    } else {
        text = raw;
    }
    const size_t before = text.size();
    std::erase_if(text, [sep](char c) {
        const auto b = static_cast<uint8_t>(c);
        return (b < 0x20 || b == 0x7F) && c != sep;
    });
    if (text.size() != before)
        log.Line("In " + file.name() + " control characters were removed" + At(n));
    return text;
}

std::vector<std::string> SplitColumns(std::string_view line, char separator, size_t count) {
    std::vector<std::string> columns;
    size_t start = 0;
    while (columns.size() < count) {
        size_t end = line.find(separator, start);
        if (end == std::string_view::npos) {
            columns.emplace_back(line.substr(start));
            break;
        }
        columns.emplace_back(line.substr(start, end - start));
        start = end + 1;
    }
    columns.resize(count);
    return columns;
}

std::string Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return std::string(s);
}

std::string Cut(std::string text, int capacity) {
    CutText(text, capacity);
    return text;
}

// A whole decimal integer (sign allowed, blanks around it); nullopt otherwise.
std::optional<long long> WholeInteger(std::string_view text) {
    std::string t = Trimmed(text);
    if (!t.empty() && t.front() == '+')
        t.erase(0, 1);
    long long value = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        return std::nullopt;
    return value;
}

// The account of a first column: a decimal integer of the account's width (blanks around it, leading
// zeros dropped: "007" and "7" are one account); nullopt otherwise. Letters are no integer, even
// where they would read as a hexadecimal account number.
std::optional<std::string> AccountOf(std::string_view column) {
    const std::string t = Trimmed(column);
    if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const size_t first = std::min(t.find_first_not_of('0'), t.size() - 1);
    std::string account = t.substr(first);
    if (account.size() > static_cast<size_t>(kAccountNumberCapacity))
        return std::nullopt;
    return account;
}

// A code line of an account takes the place after the lines before it that took one: the account's
// own lines, and every empty line or line without a readable account (they take a place in every
// account's table). A line of the account that cannot be stored keeps its place empty.
struct PendingCode {
    int line = 0;
    TCodeEntry entry;
    int gapsBefore = 0; // empty or unreadable lines above it
    bool blank = false; // the place stays empty
};
struct PendingUser {
    int line = 0;
    TUserEntry entry;
};

// The codes of code.txt by account, in file order; the lines that cannot be taken are logged once.
bool ReadCodes(ImportFile& file, char sep, ImportLog& log,
               std::unordered_map<std::string, std::vector<PendingCode>>* codes) {
    std::string raw;
    bool tooLong = false, failed = false;
    int gaps = 0;
    while (file.NextLine(&raw, &tooLong, &failed)) {
        const int n = file.number();
        if (raw.empty() && !tooLong) {
            ++gaps;
            continue;
        }
        // A line passed over still takes its account's place, or everyone's when its account is unknown.
        auto passOver = [&](const std::optional<std::string>& account) {
            if (!account) {
                ++gaps;
                return;
            }
            PendingCode p;
            p.line = n;
            p.gapsBefore = gaps;
            p.blank = true;
            ClearCodeEntry(p.entry);
            (*codes)[*account].push_back(p);
        };
        auto text = StationLine(file, raw, tooLong, sep, log);
        if (!text) {
            passOver(AccountOf(SplitColumns(raw, sep, 1)[0]));
            continue;
        }
        auto c = SplitColumns(*text, sep, 5);
        auto account = AccountOf(c[0]);
        if (!account) {
            log.Line("In code.txt with client number " + (c[0].empty() ? *text : Quoted(c[0])) + " is invalid" + At(n));
            ++gaps;
            continue;
        }
        TCodeEntry e;
        ClearCodeEntry(e);
        e.CodePattern = Cut(c[1], 20);
        e.CodeDescription = Cut(c[2], 40);
        // Only what the intake and the stack take: a priority no operator could take, or a type that
        // means nothing, is refused with its line rather than stored as another byte.
        if (!Trimmed(c[3]).empty()) {
            auto type = WholeInteger(c[3]);
            if (!type) {
                log.Line("In code.txt the type " + Quoted(c[3]) + " is not an integer; code ignored" + At(n));
                passOver(account);
                continue;
            }
            if (!IsCodeType(*type)) {
                log.Line("In code.txt the type " + Quoted(c[3]) + " is none of 1, 2, 3, 4, 5 and 255; code ignored" +
                         At(n) + ": " + *text);
                passOver(account);
                continue;
            }
            e.CodeType = static_cast<uint8_t>(*type);
        }
        if (!Trimmed(c[4]).empty()) {
            auto priority = WholeInteger(c[4]);
            if (!priority) {
                log.Line("In code.txt the priority " + Quoted(c[4]) + " is not an integer; code ignored" + At(n));
                passOver(account);
                continue;
            }
            if (*priority < 0 || *priority > kCodePriorityMax) {
                log.Line("In code.txt the priority " + Quoted(c[4]) + " is not one of 0 to " +
                         std::to_string(kCodePriorityMax) + "; code ignored" + At(n) + ": " + *text);
                passOver(account);
                continue;
            }
            e.Priority = static_cast<uint8_t>(*priority);
        }
        (*codes)[*account].push_back({n, e, gaps, false});
    }
    return !failed;
}

bool ReadUsers(ImportFile& file, char sep, ImportLog& log,
               std::unordered_map<std::string, std::vector<PendingUser>>* users) {
    std::string raw;
    bool tooLong = false, failed = false;
    while (file.NextLine(&raw, &tooLong, &failed)) {
        const int n = file.number();
        auto text = StationLine(file, raw, tooLong, sep, log);
        if (!text)
            continue;
        auto c = SplitColumns(*text, sep, 10);
        auto account = AccountOf(c[0]);
        if (!account) {
            log.Line("In user.txt the client number " + (c[0].empty() ? *text : Quoted(c[0])) + " is invalid" + At(n));
            continue;
        }
        TUserEntry u;
        ClearUserEntry(u);
        u.UserName = Cut(c[1], 40);
        u.Passcard = Cut(c[2], 15);
        u.UserCode = Cut(c[3], 20);
        u.HotUser = (!c[4].empty() && (c[4][0] == 'Y' || c[4][0] == 'y')) ? 1 : 0;
        u.KeypadCode = Cut(c[5], 6);
        u.PhoneTitle1 = Cut(c[6], 15);
        u.PhoneTitle2 = Cut(c[7], 15);
        u.PhoneTitle3 = Cut(c[8], 15);
        u.UserPhone1 = Cut(c[9], 20);
        (*users)[*account].push_back({n, u});
    }
    return !failed;
}

void FillClient(TClientRecord& r, const std::string& account, const std::vector<std::string>& c) {
    ResetClientRecord(r);
    r.Account = account;
    r.ClientName = Cut(c[1], 40);
    r.ClientAddress1 = Cut(c[2], 30);
    r.ClientAddress2 = Cut(c[3], 30);
    r.ClientAddress3 = Cut(c[4], 30);
    r.ClientZip = Cut(c[5], 20);
    r.Partitions[0].PartitionPhone1 = Cut(c[6], 20);
    r.Partitions[0].PartitionPhone2 = Cut(c[7], 20);
    r.ClientEmail = Cut(c[8], 30);
    for (int i = 0; i < 4; ++i)
        r.PermanentMemo[i] = Cut(c[9 + i], 30);
    r.CurrentPartition = 0;
    r.LoadedFlag = 1;
}

std::string DuplicateLine(int line) {
    return "Line " + std::to_string(line) + " in the client.txt file with duplicated client number.  Ignored.";
}

// The new accounts of a run of client lines, stored together: their codes and users first, then the
// accounts claimed under one hold of the index; an account another station took meanwhile is a
// duplicate, and the blocks saved for it are freed again.
class ClaimBatch {
public:
    ClaimBatch(const std::unordered_map<std::string, std::vector<PendingCode>>& codes,
               const std::unordered_map<std::string, std::vector<PendingUser>>& users, const Session& session,
               ImportLog& log, TImportResult& result)
        : codes_(codes), users_(users), session_(session), log_(log), result_(result),
          codeTable_(std::make_unique<TCodeTable>()), userTable_(std::make_unique<TUserTable>()) {
        ClearCodeEntries(*codeTable_);
        ClearUserEntries(*userTable_);
        // Records are large: the batch's are never moved about as it grows.
        entries_.reserve(kMostClaimBatch);
    }

    void Add(int line, const std::string& account, const std::vector<std::string>& columns) {
        Entry& e = entries_.emplace_back();
        e.line = line;
        e.claim.record.Account = account;
        FillClient(e.claim.record, account, columns);
    }
    size_t size() const { return entries_.size(); }

    // Stores the batch; false (the reason in `status`) when the import must stop.
    bool Store(Status* status) {
        if (entries_.empty())
            return true;
        // A batch of accounts a stopped program left half-stored goes back before the index is
        // read, and before the file batch, which would keep the index's hold ahead of the others.
        (void)FinishNewClients();
        // The files a batch touches are opened once for it (held as each save holds them, in the
        // order every save takes them), not once an account.
        TFileBatch files;
        std::vector<std::string> accounts;
        for (const Entry& e : entries_)
            accounts.push_back(e.claim.record.Account.str());
        const std::vector<bool> there = ClientsInIndex(accounts, index_);
        HoldNewClientBlocks();
        std::vector<TNewClient*> claims; // the records stay in their entries
        std::vector<Entry*> claimed;
        Status saved;
        for (size_t i = 0; i < entries_.size() && saved.ok(); ++i) {
            Entry& e = entries_[i];
            if (there[i]) {
                Duplicate(e.line);
                continue;
            }
            saved = SaveBlocks(e);
            if (saved.ok()) {
                claims.push_back(&e.claim);
                claimed.push_back(&e);
            } else {
                Note(e.line, "Client " + accounts[i] + " could not be saved, the import stopped there" + At(e.line) +
                                 ": " + saved.ToString());
                (void)DeleteCodeTables(e.claim.record);
                (void)DeleteUserLists(e.claim.record);
            }
        }
        Status stored = claims.empty() ? Status::OK() : SaveNewClients(claims, session_, index_);
        for (size_t i = 0; i < claims.size(); ++i) {
            TNewClient& c = *claims[i];
            Entry& e = *claimed[i];
            if (c.recno >= 0) {
                ++result_.created;
                result_.codes += e.codes;
                result_.users += e.users;
                continue;
            }
            // Taken by another station, or not stored: what was saved for it is freed.
            (void)DeleteCodeTables(c.record);
            (void)DeleteUserLists(c.record);
            if (c.exists)
                Duplicate(e.line);
        }
        if (!stored.ok())
            Note(claimed.empty() ? 0 : claimed.back()->line,
                 "The accounts could not be saved, the import stopped there: " + stored.ToString());
        std::stable_sort(notes_.begin(), notes_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& n : notes_)
            log_.Line(n.second);
        notes_.clear();
        entries_.clear();
        *status = !saved.ok() ? saved : stored;
        return status->ok();
    }

private:
    struct Entry {
        int line = 0;
        TNewClient claim;
        int codes = 0, users = 0;
    };

    void Note(int line, std::string text) { notes_.emplace_back(line, std::move(text)); }
    void Duplicate(int line) {
        ++result_.duplicates;
        Note(line, DuplicateLine(line));
    }

    Status SaveBlocks(Entry& e) {
        const std::string account = e.claim.record.Account.str();
        TCodeTable& codeTable = *codeTable_;
        TUserTable& userTable = *userTable_;
        // Only the places the previous account filled are cleared: a whole table a line costs more
        // than the rest of the account.
        for (int i = 0; i < codesFilled_; ++i)
            ClearCodeEntry(codeTable[static_cast<size_t>(i)]);
        for (int i = 0; i < usersFilled_; ++i)
            ClearUserEntry(userTable[static_cast<size_t>(i)]);
        codesFilled_ = Place(codes_, account, e.line, codeTable, &e.codes, "In code.txt the code of client ", " codes");
        usersFilled_ = Place(users_, account, e.line, userTable, &e.users, "In user.txt the user of client ", " users");
        ClearCodeBlockList(codeBlocks_);
        ClearUserBlockList(userBlocks_);
        Status saved = SaveCodeTable(e.claim.record, codeTable, codeBlocks_);
        if (saved.ok())
            saved = SaveUserList(e.claim.record, userTable, userBlocks_);
        e.claim.codeBlocks.clear();
        e.claim.userBlocks.clear();
        std::copy_if(codeBlocks_.begin(), codeBlocks_.end(), std::back_inserter(e.claim.codeBlocks),
                     [](int32_t b) { return b >= 0; });
        std::copy_if(userBlocks_.begin(), userBlocks_.end(), std::back_inserter(e.claim.userBlocks),
                     [](int32_t b) { return b >= 0; });
        return saved;
    }

    // The account's pending entries into the table, in file order, each at its place; those past the
    // table are logged. Answers the end of the places filled (an empty place may lie before it).
    template <class Pending, class Table>
    int Place(const std::unordered_map<std::string, std::vector<Pending>>& pending, const std::string& account,
              int line, Table& table, int* used, const char* past, const char* what) {
        const auto it = pending.find(account);
        if (it == pending.end())
            return 0;
        size_t own = 0, end = 0;
        for (const Pending& p : it->second) {
            const size_t place = PlaceOf(p, own++);
            if (IsBlank(p))
                continue;
            if (place >= table.size()) {
                Note(line, past + account + " is past the " + std::to_string(table.size()) + what +
                               " an account holds; dropped" + At(p.line));
                continue;
            }
            table[place] = p.entry;
            ++*used;
            end = place + 1;
        }
        return static_cast<int>(end);
    }
    static size_t PlaceOf(const PendingCode& p, size_t own) { return static_cast<size_t>(p.gapsBefore) + own; }
    static size_t PlaceOf(const PendingUser&, size_t own) { return own; }
    static bool IsBlank(const PendingCode& p) { return p.blank; }
    static bool IsBlank(const PendingUser&) { return false; }

    const std::unordered_map<std::string, std::vector<PendingCode>>& codes_;
    const std::unordered_map<std::string, std::vector<PendingUser>>& users_;
    const Session& session_;
    ImportLog& log_;
    TImportResult& result_;
    std::unique_ptr<TCodeTable> codeTable_;
    std::unique_ptr<TUserTable> userTable_;
    int codesFilled_ = 0, usersFilled_ = 0; // the end of the tables' places that hold an entry
    TClientIndexCache index_;               // CLIENT.MDX as the last batch read it
    TCodeBlockList codeBlocks_;
    TUserBlockList userBlocks_;
    std::vector<Entry> entries_;
    std::vector<std::pair<int, std::string>> notes_;
};

// Opens and looks at one file to import; the log says why it cannot be imported.
bool OpenImportFile(ImportFile& file, ImportLog& log) {
    if (Status s = file.Open(); !s.ok()) {
        log.Line("The file " + file.name() + " cannot be imported: " + s.message());
        return false;
    }
    return true;
}

// The files the import writes, and the folder that names them (the first import makes them), synced
// once at its end: the accounts it reports are on the disk.
Status SyncImportedFiles() {
    std::string folder;
    std::vector<std::string> names;
    for (std::string_view name :
         {kClientDataFile, kClientIndexFile, kClientListFile, kClientInactiveFile, kNameIndexFile, kPhoneIndexFile,
          kAddressIndexFile, kCodeBlockFile, kUserBlockFile, kCodeFreeListFile, kUserFreeListFile}) {
        const std::string path = platform::DataPath(name);
        if (::access(path.c_str(), F_OK) != 0) // never made (no free list)
            continue;
        const size_t slash = path.rfind('/');
        folder = path.substr(0, slash);
        names.push_back(path.substr(slash + 1));
    }
    return names.empty() ? Status::OK() : platform::SyncBatch(folder, names, {""});
}

} // namespace

std::string ImportLogPath() {
    return platform::StationPath("korvane_import_log.txt");
}

TImportResult ImportAccounts(const TImportFiles& files, char separator, const Session& session,
                             const TImportProgress& progress) {
    TImportResult result;
    ImportLog log(ImportLogPath());
    result.logPath = log.path();
    if (Status opened = log.Open(); !opened.ok()) {
        result.status = Status::IOError("the import log cannot be written: " + opened.message());
        return result;
    }
    auto finish = [&](Status status) {
        if (Status ended = EndNewClients(); !ended.ok() && status.ok())
            status = ended;
        if (result.created > 0)
            if (Status synced = SyncImportedFiles(); !synced.ok() && status.ok())
                status = synced;
        result.logged = log.count();
        if (!log.Close() && status.ok())
            status = Status::IOError("the import log " + log.path() + " could not be written");
        result.status = std::move(status);
        return result;
    };
    if (files.clients.empty())
        return finish(Status::InvalidArgument(import_text::kSelectAll));
    ImportFile clientFile("client.txt", files.clients);
    if (!OpenImportFile(clientFile, log))
        return finish(Status::IOError(import_text::kClientIo));
    if (clientFile.empty())
        log.Line("The file client.txt is empty: no account to import");

    std::unordered_map<std::string, std::vector<PendingCode>> codes;
    std::unordered_map<std::string, std::vector<PendingUser>> users;
    if (!files.codes.empty()) {
        ImportFile codeFile("code.txt", files.codes);
        if (!OpenImportFile(codeFile, log) || !ReadCodes(codeFile, separator, log, &codes))
            return finish(Status::IOError(import_text::kCodeIo));
    }
    if (!files.users.empty()) {
        ImportFile userFile("user.txt", files.users);
        if (!OpenImportFile(userFile, log) || !ReadUsers(userFile, separator, log, &users))
            return finish(Status::IOError(import_text::kUserIo));
    }

    ClaimBatch batch(codes, users, session, log, result);
    size_t claimBatch = kFirstClaimBatch;
    std::unordered_set<std::string> seen; // a later line of an account is a duplicate of the first
    std::string raw;
    bool tooLong = false, failed = false;
    Status status;
    while (clientFile.NextLine(&raw, &tooLong, &failed)) {
        const int n = clientFile.number();
        if (progress.line)
            progress.line(n, clientFile.lines());
        if (progress.stop && progress.stop()) {
            if (!batch.Store(&status))
                return finish(status);
            result.stoppedAt = n;
            log.Line("The import was stopped at line " + std::to_string(n) +
                     " of client.txt: the accounts of the lines before it are stored, the rest is not read");
            return finish(Status::OK());
        }
        auto text = StationLine(clientFile, raw, tooLong, separator, log);
        if (!text)
            continue;
        // A line without its account number stops the import: the file needs mending, and the
        // accounts of the lines before it stay.
        if (!text->empty() && text->front() == separator) {
            log.Line(std::string(import_text::kClientEmpty) + At(n));
            if (!batch.Store(&status))
                return finish(status);
            return finish(Status::InvalidArgument(import_text::kClientEmpty));
        }
        auto c = SplitColumns(*text, separator, 13);
        auto account = AccountOf(c[0]);
        if (!account) {
            log.Line("In client.txt the client number " + (c[0].empty() ? *text : Quoted(c[0])) + " is invalid" +
                     At(n));
            continue;
        }
        if (!seen.insert(*account).second) {
            ++result.duplicates;
            log.Line(DuplicateLine(n));
            continue;
        }
        batch.Add(n, *account, c);
        if (batch.size() >= claimBatch) {
            if (!batch.Store(&status))
                return finish(status);
            claimBatch = std::min(2 * claimBatch, kMostClaimBatch);
        }
    }
    if (!batch.Store(&status))
        return finish(status);
    if (failed)
        return finish(Status::IOError(import_text::kClientIo));
    return finish(Status::OK());
}

} // namespace korv
