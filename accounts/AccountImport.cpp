#include "accounts/AccountImport.h"

#include "accounts/AccountNumbers.h"
#include "platform/Paths.h"
#include "store/accounts/AlarmCodes.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Users.h"
#include "store/base/CodePage.h"
#include "store/base/TextHelpers.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <unordered_map>
#include <vector>

#include <unistd.h>

namespace korv {

namespace {

struct TextLine {
    int number = 0; // counted from 1
    std::string text;
};

// The file's lines without the byte-order mark and the CR bytes at their ends; false when it cannot
// be read.
bool ReadLines(const std::string& path, std::vector<TextLine>& lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return false;
    bool utf8 = false;
    if (all.size() >= 3 && all.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        all.erase(0, 3);
        utf8 = true;
    }
    size_t start = 0;
    int number = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        std::string text = all.substr(start, end - start);
        while (!text.empty() && text.back() == '\r')
            text.pop_back();
        lines.push_back({++number, utf8 ? Utf8ToStation(text) : std::move(text)});
        start = end + 1;
    }
    return true;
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

std::optional<std::string> AccountOf(std::string_view column) {
    return ApplyTypedAccountRule(Trimmed(column));
}

struct PendingCode {
    int line = 0;
    TCodeEntry entry;
};
struct PendingUser {
    int line = 0;
    TUserEntry entry;
};

class ImportLog {
public:
    explicit ImportLog(std::string path) : path_(std::move(path)) {}
    ~ImportLog() {
        if (file_)
            std::fclose(file_);
    }
    bool Open() {
        file_ = std::fopen(path_.c_str(), "wb");
        return file_ != nullptr;
    }
    void Line(const std::string& text) {
        ++count_;
        if (file_ && (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fputc('\n', file_) == EOF))
            failed_ = true;
    }
    // Flushed to the disk: what the sheet tells the operator to read is there.
    bool Close() {
        if (!file_)
            return false;
        bool ok = !failed_ && std::fflush(file_) == 0 && ::fsync(fileno(file_)) == 0;
        ok = std::fclose(file_) == 0 && ok;
        file_ = nullptr;
        return ok;
    }
    int count() const { return count_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    int count_ = 0;
    bool failed_ = false;
};

std::string Quoted(std::string_view s) {
    return "'" + std::string(s) + "'";
}
std::string At(int line) {
    return " (line " + std::to_string(line) + ")";
}

// The codes of code.txt by account, in file order; the lines that cannot be taken are logged once.
std::unordered_map<std::string, std::vector<PendingCode>> ReadCodes(const std::vector<TextLine>& lines, char sep,
                                                                    ImportLog& log) {
    std::unordered_map<std::string, std::vector<PendingCode>> codes;
    for (const TextLine& line : lines) {
        if (line.text.empty())
            continue;
        auto c = SplitColumns(line.text, sep, 5);
        auto account = AccountOf(c[0]);
        if (!account) {
            log.Line("In code.txt with client number " + (c[0].empty() ? line.text : Quoted(c[0])) + " is invalid" +
                     At(line.number));
            continue;
        }
        TCodeEntry e;
        ClearCodeEntry(e);
        e.CodePattern = Cut(c[1], 20);
        e.CodeDescription = Cut(c[2], 40);
        if (!Trimmed(c[3]).empty()) {
            auto type = WholeInteger(c[3]);
            if (!type) {
                log.Line("In code.txt the type " + Quoted(c[3]) + " is not an integer; code ignored" + At(line.number));
                continue;
            }
            e.CodeType = static_cast<uint8_t>(*type & 0xFF);
        }
        if (!Trimmed(c[4]).empty()) {
            auto priority = WholeInteger(c[4]);
            if (!priority || *priority < 0 || *priority > 9) {
                log.Line("In code.txt the priority " + Quoted(c[4]) + " is not 0 to 9; code ignored" + At(line.number));
                continue;
            }
            e.Priority = static_cast<uint8_t>(*priority);
        }
        codes[*account].push_back({line.number, e});
    }
    return codes;
}

std::unordered_map<std::string, std::vector<PendingUser>> ReadUsers(const std::vector<TextLine>& lines, char sep,
                                                                    ImportLog& log) {
    std::unordered_map<std::string, std::vector<PendingUser>> users;
    for (const TextLine& line : lines) {
        auto c = SplitColumns(line.text, sep, 10);
        auto account = AccountOf(c[0]);
        if (!account) {
            log.Line("In user.txt the client number " + (c[0].empty() ? line.text : Quoted(c[0])) + " is invalid" +
                     At(line.number));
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
        users[*account].push_back({line.number, u});
    }
    return users;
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

} // namespace

std::string ImportLogPath() {
    return platform::StationPath("korvane_import_log.txt");
}

TImportResult ImportAccounts(const TImportFiles& files, char separator, const Session& session,
                             const std::function<void(int)>& progress) {
    TImportResult result;
    ImportLog log(ImportLogPath());
    result.logPath = log.path();
    if (!log.Open()) {
        result.status = Status::IOError("the import log " + log.path() + " cannot be created");
        return result;
    }
    auto finish = [&](Status status) {
        result.logged = log.count();
        if (!log.Close() && status.ok())
            status = Status::IOError("the import log " + log.path() + " could not be written");
        result.status = std::move(status);
        return result;
    };
    if (files.clients.empty())
        return finish(Status::InvalidArgument(import_text::kSelectAll));
    std::vector<TextLine> clientLines, codeLines, userLines;
    if (!ReadLines(files.clients, clientLines))
        return finish(Status::IOError(import_text::kClientIo));
    if (!files.codes.empty() && !ReadLines(files.codes, codeLines))
        return finish(Status::IOError(import_text::kCodeIo));
    if (!files.users.empty() && !ReadLines(files.users, userLines))
        return finish(Status::IOError(import_text::kUserIo));

    auto codes = ReadCodes(codeLines, separator, log);
    auto users = ReadUsers(userLines, separator, log);

    // The tables are large: allocated once per import.
    auto codeTable = std::make_unique<TCodeTable>();
    auto userTable = std::make_unique<TUserTable>();
    TCodeBlockList codeBlocks;
    TUserBlockList userBlocks;
    TClientRecord record;
    for (const TextLine& line : clientLines) {
        if (progress)
            progress(line.number);
        auto c = SplitColumns(line.text, separator, 13);
        auto account = AccountOf(c[0]);
        if (!account) {
            if (c[0].empty() && !line.text.empty())
                log.Line("Client number cannot be empty.  Line ignored" + At(line.number));
            else if (c[0].empty())
                log.Line("In client.txt the client number  is invalid" + At(line.number));
            else
                log.Line("In client.txt the client number " + Quoted(c[0]) + " is invalid" + At(line.number));
            continue;
        }
        if (FindClientRecord(*account) >= 0) {
            ++result.duplicates;
            log.Line("Line " + std::to_string(line.number) +
                     " in the client.txt file with duplicated client number.  Ignored.");
            continue;
        }
        FillClient(record, *account, c);

        ClearCodeEntries(*codeTable);
        int placed = 0;
        if (auto it = codes.find(*account); it != codes.end()) {
            for (const PendingCode& code : it->second) {
                if (placed == kCodeTableSize) {
                    log.Line("In code.txt the code of client " + *account + " is past the " +
                             std::to_string(kCodeTableSize) + " codes an account holds; dropped" + At(code.line));
                    continue;
                }
                (*codeTable)[placed++] = code.entry;
            }
        }
        ClearUserEntries(*userTable);
        int people = 0;
        if (auto it = users.find(*account); it != users.end()) {
            for (const PendingUser& user : it->second) {
                if (people == kUserTableSize) {
                    log.Line("In user.txt the user of client " + *account + " is past the " +
                             std::to_string(kUserTableSize) + " users an account holds; dropped" + At(user.line));
                    continue;
                }
                (*userTable)[people++] = user.entry;
            }
        }

        // Codes and users first: the account exists for others only once its record is saved.
        ClearCodeBlockList(codeBlocks);
        ClearUserBlockList(userBlocks);
        Status saved = SaveCodeTable(record, *codeTable, codeBlocks);
        if (saved.ok())
            saved = SaveUserList(record, *userTable, userBlocks);
        // Another station may have created the account meanwhile: it is not written over.
        if (saved.ok() && FindClientRecord(*account) >= 0) {
            ++result.duplicates;
            log.Line("Line " + std::to_string(line.number) +
                     " in the client.txt file with duplicated client number.  Ignored.");
            (void)DeleteCodeTables(record);
            (void)DeleteUserLists(record);
            continue;
        }
        if (saved.ok())
            saved = SaveClient(record, session);
        if (!saved.ok()) {
            log.Line("Client " + *account + " could not be saved, the import stopped there" + At(line.number) + ": " +
                     saved.ToString());
            return finish(saved);
        }
        ++result.created;
        result.codes += placed;
        result.users += people;
    }
    return finish(Status::OK());
}

} // namespace korv
