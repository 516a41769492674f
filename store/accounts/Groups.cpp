/*
 * Keeps account groups as small files in the data folder and as name slots inside the client
 * records. GroupFileName turns a group name into a file name and gives an empty string for an
 * unusable one, which stands for a refusal, so no file of such a group is opened. Adding or
 * removing an account changes both the sorted member list and the slots in memory; the caller must
 * then save the record. Descriptions, addresses and periods are separate files. Because member
 * lists are sorted, GroupListsIntersect finds common members in one forward pass.
 */
#include "store/accounts/Groups.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/SharedFile.h"
#include "store/base/FileAccess.h"
#include "store/base/SortedLists.h"
#include "store/base/TextHelpers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <unistd.h>

namespace korv {

namespace {

// One length byte plus 8 name bytes: slot 2 starts at byte 18 of the 144.
constexpr int kSlotStride = kGroupSlotCapacity + 1;

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && SameGroupName(s.substr(s.size() - suffix.size()), suffix);
}

// A group name, or a data-folder name ending in `extension` as a directory scan gives it
// ("\KORV\NORTH.GRP"): the group name alone.
std::string_view GroupOf(std::string_view nameOrFile, std::string_view extension) {
    // A name without the extension comes back whole, even with slashes in it; GroupFileName then
    // decides whether it is usable.
    if (!EndsWithNoCase(nameOrFile, extension))
        return nameOrFile;
    std::string_view g = nameOrFile.substr(0, nameOrFile.size() - extension.size());
    size_t slash = g.find_last_of("/\\");
    return slash == std::string_view::npos ? g : g.substr(slash + 1);
}

Status FileError(std::string_view name, const char* what, int r) {
    return platform::FileStatus(r, platform::DataPath(name), what);
}

Status EraseDataFile(const std::string& name) {
    // A file that is already gone counts as erased, so a deletion that stopped halfway can simply
    // be run again.
    if (::unlink(platform::DataPath(name).c_str()) == 0 || errno == ENOENT)
        return Status::OK();
    return platform::ErrnoStatus(errno, platform::DataPath(name), "erase");
}

// Rewrites a text file of the data folder with `line` as its one line (CR LF, as the files
// always were).
Status WriteTextLine(const std::string& name, std::string_view line) {
    TRecordFile f;
    // With records of one byte, the count handed to Write is the text's length in bytes.
    int r = RewriteRecordFile(f, name, 1);
    if (r != 0)
        return FileError(name, "rewrite", r);
    std::string text(line);
    text += "\r\n";
    Status s;
    if (!f.Write(text.data(), static_cast<int>(text.size())))
        s = FileError(name, "write", f.ioResult());
    // The file is closed after a failed write too, but a close error is reported only when the
    // write had succeeded, so the first cause is kept.
    int c = CloseRecordFile(f);
    if (s.ok() && c != 0)
        s = FileError(name, "close", c);
    return s;
}

// The first line of a text file of the data folder, cut to `capacity` bytes; empty when it cannot
// be read.
std::string ReadFirstLine(const std::string& name, int capacity) {
    TRecordFile f;
    if (OpenRecordFileRead(f, name, 1) != 0)
        return std::string();
    char buf[256];
    // At most the first 256 bytes are looked at, and fewer when the file is shorter. If no line
    // end is among them, all of them count as the line.
    int n = static_cast<int>(std::min<int64_t>(f.RecordCount(), sizeof buf));
    std::string line;
    if (n > 0 && f.ReadAt(0, buf, n)) {
        line.assign(buf, static_cast<size_t>(n));
        line = line.substr(0, line.find_first_of("\r\n"));
    }
    CloseRecordFile(f);
    return line.substr(0, codec::ShortStringFit(line, static_cast<size_t>(capacity)));
}

// A cursor over one member list, read block by block.
class ListCursor {
public:
    explicit ListCursor(std::string file) : file_(std::move(file)) {
        // An empty file name, as GroupFileName gives for an unusable group, makes a cursor that is
        // dead from the start, without any read.
        live_ = !file_.empty() && SortedListReadBlock(file_, &block_, 0) && !block_.empty();
    }
    bool live() const { return live_; }
    // Valid only while live() is true: a dead cursor may hold an empty block.
    const std::string& key() const { return block_[pos_]; }
    // Moves to the next key; false (and dead) when the list has no more.
    bool Advance() {
        // With three keys in the block and pos_ at 2, the step to 3 leaves the block, so block
        // blockNo_ + 1 is read and pos_ goes back to 0.
        if (++pos_ < block_.size())
            return true;
        pos_ = 0;
        live_ = SortedListReadBlock(file_, &block_, ++blockNo_) && !block_.empty();
        return live_;
    }

private:
    std::string file_;
    std::vector<std::string> block_;
    int32_t blockNo_ = 0;
    size_t pos_ = 0;
    bool live_ = false;
};

} // namespace

// `p` must point at 144 readable bytes. They are copied raw, including what lies past each name's
// length, so that ToBytes gives untouched slots back unchanged.
TGroupSlots TGroupSlots::FromBytes(const uint8_t* p) {
    TGroupSlots s;
    std::memcpy(s.bytes_.data(), p, kGroupSlotsSize);
    return s;
}

void TGroupSlots::ToBytes(uint8_t* p) const {
    std::memcpy(p, bytes_.data(), kGroupSlotsSize);
}

// `i` must be 0 to 15; it is not checked here or in SetSlot.
std::string TGroupSlots::Slot(int i) const {
    return codec::GetShortString(bytes_.data() + static_cast<size_t>(i) * kSlotStride, kGroupSlotCapacity);
}

void TGroupSlots::SetSlot(int i, std::string_view name) {
    codec::PutShortString(bytes_.data() + static_cast<size_t>(i) * kSlotStride, kGroupSlotCapacity, name);
}

bool IsValidGroupName(std::string_view name) {
    if (name.empty() || name.size() > static_cast<size_t>(kGroupNameCapacity))
        return false;
    for (unsigned char c : name) {
        // The ranges are spelled out so that the locale has no say. Bytes above 127 fall outside
        // all of them, which is why `c` is unsigned.
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

bool IsUsableGroupName(std::string_view name) {
    return name.size() <= static_cast<size_t>(kGroupNameCapacity) && platform::IsSafeFileComponent(name);
}

// The limit named is the slot's 8 bytes and not the 28 of IsValidGroupName, because CreateGroup
// accepts no more than fits a slot.
std::string InvalidGroupNameMessage(std::string_view name) {
    return "Invalid group name \"" + std::string(name) + "\": use 1 to " + std::to_string(kGroupSlotCapacity) +
           " letters, digits, \"_\" or \"-\"";
}

std::string GroupFileName(std::string_view group, std::string_view extension) {
    if (!IsUsableGroupName(group))
        return std::string();
    return "\\KORV\\" + std::string(group) + std::string(extension);
}

// Names of different length are told apart before either is upper-cased.
bool SameGroupName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && platform::UpperName(a) == platform::UpperName(b);
}

void ClearGroupSlots(TGroupSlots* slots) {
    for (int i = 0; i < kGroupSlotCount; ++i)
        slots->ClearSlot(i);
}

bool GroupExists(std::string_view group) {
    std::string file = GroupFileName(group, ".GRP");
    if (file.empty())
        return false;
    // Within a batch, a group found missing (an account's slot naming one that is gone, met with
    // each account) costs no failed open again.
    TRecordFile f;
    // Any failure to open counts as missing. The file is closed at once, so the answer holds for
    // this moment only and keeps no other station from deleting the group.
    if (OpenOptionalRecordFileRead(f, file, kListRecordSize) != 0)
        return false;
    CloseRecordFile(f);
    return true;
}

bool IsClientInGroup(const TGroupSlots& slots, std::string_view name) {
    std::string n(name);
    // A "*" suffix (the "*" and up to 7 bytes after it) does not count; a leading "*" stays.
    if (size_t star = n.find('*', 1); star != std::string::npos)
        n.erase(star, 8);
    if (n.empty())
        return false;
    return HasGroupSlot(n, slots);
}

bool HasGroupSlot(std::string_view name, const TGroupSlots& slots) {
    // Without the IsEmpty test an empty name would match a free slot, since two empty names
    // compare equal.
    for (int i = 0; i < kGroupSlotCount; ++i)
        if (!slots.IsEmpty(i) && SameGroupName(slots.Slot(i), name))
            return true;
    return false;
}

Status CreateGroup(std::string_view group) {
    // Longer names would be cut in the account's slots and never match them again.
    if (!IsValidGroupName(group) || group.size() > static_cast<size_t>(kGroupSlotCapacity))
        return Status::InvalidArgument(InvalidGroupNameMessage(group));
    if (GroupExists(group))
        return Status::Refused("the group " + std::string(group) + " exists");
    // Created without truncating: another station may be creating the same group and adding to it.
    Status s;
    // The member list comes last because it is what makes the group exist: if the description file
    // cannot be created, no group appears. A description file left by a failed attempt does not
    // block the next one, as it is just opened again.
    for (const char* ext : {".GRG", ".GRP"}) {
        TRecordFile f;
        const std::string name = GroupFileName(group, ext);
        if (int r = OpenOrCreateRecordFileWrite(f, name, 1); r != 0)
            return FileError(name, "create", r);
        if (int c = CloseRecordFile(f); c != 0 && s.ok())
            s = FileError(name, "close", c);
    }
    return s;
}

Status WriteGroupDescription(std::string_view group, std::string_view text) {
    const std::string file = GroupFileName(group, ".GRG");
    if (file.empty())
        return Status::InvalidArgument(InvalidGroupNameMessage(group));
    return WriteTextLine(file, text);
}

std::string ReadGroupDescription(std::string_view group) {
    // "\KORV\NORTH.GRP" is first reduced to "NORTH", from which the description file's own name is
    // built.
    std::string file = GroupFileName(GroupOf(group, ".GRP"), ".GRG");
    return file.empty() ? std::string() : ReadFirstLine(file, kGroupTextCapacity);
}

Status WriteGroupEmail(std::string_view group, std::string_view address) {
    std::string file = GroupFileName(group, ".GRE");
    if (file.empty())
        return Status::InvalidArgument(InvalidGroupNameMessage(group));
    // The old file goes in either case, so an empty address leaves no file behind, and a group
    // that never had one gives no error.
    Status s = EraseDataFile(file);
    if (s.ok() && !address.empty())
        s = WriteTextLine(file, address);
    return s;
}

std::string ReadGroupEmail(std::string_view group) {
    std::string file = GroupFileName(GroupOf(group, ".GRE"), ".GRE");
    return file.empty() ? std::string() : ReadFirstLine(file, kGroupTextCapacity);
}

namespace {

// The first line of a held text file, cut to the group texts' capacity.
std::string HeldFirstLine(TRecordFile& f) {
    // Reads through the handle the caller already holds, so the file stays held between this read
    // and a later RewriteHeld.
    char buf[256];
    const int n = static_cast<int>(std::min<int64_t>(f.RecordCount(), sizeof buf));
    std::string line;
    if (n > 0 && f.ReadAt(0, buf, n)) {
        line.assign(buf, static_cast<size_t>(n));
        line = line.substr(0, line.find_first_of("\r\n"));
    }
    return line.substr(0, codec::ShortStringFit(line, static_cast<size_t>(kGroupTextCapacity)));
}

// Rewrites a held text file with `line` as its one line.
Status RewriteHeld(TRecordFile& f, const std::string& name, std::string_view line) {
    std::string text(line);
    text += "\r\n";
    // The earlier read may have moved the position, so writing starts again at 0. Truncate then
    // drops the old tail: "EAST" over "NORTHERN" writes 6 bytes of the former 10, and the last 4
    // would otherwise stay in the file.
    f.Seek(0);
    if (!f.Write(text.data(), static_cast<int>(text.size())) || !f.Truncate())
        return FileError(name, "write", f.ioResult());
    return Status::OK();
}

} // namespace

// Opens both files for update, reads the texts through those handles, lets `change` edit copies,
// writes the ones that differ and closes both through `finish`. The opens may create files, so the
// failure paths remove whatever was not there before.
Status UpdateGroupTexts(std::string_view group,
                        const std::function<Status(std::string* description, std::string* email)>& change) {
    const std::string descriptionFile = GroupFileName(group, ".GRG");
    const std::string emailFile = GroupFileName(group, ".GRE");
    if (descriptionFile.empty() || emailFile.empty())
        return Status::InvalidArgument(InvalidGroupNameMessage(group));
    auto exists = [](const std::string& name) {
        TRecordFile f;
        if (OpenRecordFileRead(f, name, 1) != 0)
            return false;
        (void)CloseRecordFile(f);
        return true;
    };
    // This must be asked before the opens below, which create a missing file and so hide whether
    // it was there.
    const bool hadDescription = exists(descriptionFile), hadEmail = exists(emailFile);
    // Held in one order, description then address, so that two such saves never wait on each other.
    TRecordFile description, email;
    // Closes whichever files are open, the address first, and keeps an earlier error over a close
    // error. Each return after the first successful open has to pass through here.
    auto finish = [&](Status s) {
        for (TRecordFile* f : {&email, &description}) {
            if (!f->IsOpen())
                continue;
            const int c = CloseRecordFile(*f);
            if (s.ok() && c != 0)
                s = FileError(f == &email ? emailFile : descriptionFile, "close", c);
        }
        return s;
    };
    if (const int r = OpenOrCreateRecordFileWrite(description, descriptionFile, 1); r != 0)
        return FileError(descriptionFile, "update open", r);
    if (const int r = OpenOrCreateRecordFileWrite(email, emailFile, 1); r != 0) {
        // The description is already open at this point, so it is closed before the file this call
        // may have created is erased.
        Status s = finish(FileError(emailFile, "update open", r));
        if (!hadDescription)
            (void)EraseDataFile(descriptionFile);
        return s;
    }
    Status s;
    std::string storedDescription, storedEmail, newDescription, newEmail;
    // A group deleted meanwhile is not made again by this save.
    if (!GroupExists(group)) {
        s = Status::NotFound("group " + std::string(group) + " does not exist");
    } else {
        storedDescription = HeldFirstLine(description);
        storedEmail = HeldFirstLine(email);
        // `change` works on copies; comparing them with the stored texts afterwards shows which
        // file needs a write, and an unchanged text costs none.
        newDescription = storedDescription;
        newEmail = storedEmail;
        s = change(&newDescription, &newEmail);
    }
    if (s.ok() && newDescription != storedDescription)
        s = RewriteHeld(description, descriptionFile, newDescription);
    // An empty address is not written, because its file is removed just below.
    if (s.ok() && !newEmail.empty() && newEmail != storedEmail)
        s = RewriteHeld(email, emailFile, newEmail);
    // Without an address there is no address file; files this call made for its hold go again.
    const bool removeEmail = s.ok() ? newEmail.empty() : !hadEmail;
    if (removeEmail) {
        // The unlink happens while the file is still open; the name goes at once and the handle is
        // closed by `finish`. An erase error is returned only when nothing failed earlier.
        if (Status e = EraseDataFile(emailFile); s.ok())
            s = e;
    }
    if (!s.ok() && !hadDescription)
        (void)EraseDataFile(descriptionFile);
    return finish(s);
}

Status DeleteGroup(std::string_view group) {
    // This check has to come first: for an unusable name GroupFileName gives an empty string,
    // which the loop would pass to EraseDataFile as a file name.
    if (!IsUsableGroupName(group))
        return Status::InvalidArgument(InvalidGroupNameMessage(group));
    Status s;
    // A failure does not stop the loop; the remaining files are still tried and the first error is
    // returned. Accounts naming the group are not touched here, so ClearGroupFromAccounts belongs
    // before this call.
    for (const char* ext : {".GRG", ".GRP", ".GRE"}) {
        Status e = EraseDataFile(GroupFileName(group, ext));
        if (s.ok())
            s = e;
    }
    return s;
}

// Only the slots in memory change; the account's record keeps the old names until the caller saves
// it.
void DropMissingGroups(TGroupSlots* slots) {
    for (int i = 0; i < kGroupSlotCount; ++i) {
        std::string name = slots->Slot(i);
        if (!name.empty() && IsUsableGroupName(name) && !GroupExists(name))
            slots->ClearSlot(i);
    }
}

bool PassesGroupFilter(std::string_view groupFilter, const TGroupSlots& slots) {
    return groupFilter.empty() || HasGroupSlot(groupFilter, slots);
}

namespace {

// Each extension is 4 bytes long, and ListGroups relies on that when it cuts `size() - 4`.
constexpr const char* kGroupExtensions[] = {".GRP", ".GRG", ".GRE", ".GRC"};

// A group's file whose name came in another case (copied from another installation) is renamed to
// the upper case the path builder opens, once; when the upper-case file is there already, that one
// stays the group's and the other is left alone. Empty when the file cannot serve as the group's.
std::string GroupFileInUpperCase(const std::string& file) {
    const std::string upper = platform::UpperName(file);
    if (upper == file)
        return file;
    // The source path is put together by hand because DataPath upper-cases names and would no
    // longer find "north.grp". When the target exists the rename is refused, and the upper-case
    // name is still the right answer.
    const int r = platform::RenameNoReplace(platform::DataFolder() + "/" + file, platform::DataPath(upper));
    return r == platform::kResultOk || r == platform::kResultFileExists ? upper : std::string();
}

} // namespace

std::vector<std::string> ListGroups(std::string_view groupFilter) {
    // File names are collected first and renamed only after the scan, since renaming entries
    // during a directory scan could make it skip or repeat some.
    std::vector<std::string> files;
    std::error_code ec;
    // The error code form keeps a failing folder from throwing: the scan just ends, and what was
    // found until then is still listed.
    for (std::filesystem::directory_iterator it(platform::DataFolder(), ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        std::string file = it->path().filename().string();
        for (const char* ext : kGroupExtensions)
            if (EndsWithNoCase(file, ext) && IsUsableGroupName(file.substr(0, file.size() - 4)))
                files.push_back(std::move(file));
    }
    std::vector<TSortTextRow> rows;
    std::set<std::string> listed;
    for (const std::string& found : files) {
        // Files of all four kinds get their upper-case name here, though only a member list goes
        // on to become a listed group.
        const std::string file = GroupFileInUpperCase(found);
        if (file.empty() || !EndsWithNoCase(file, ".GRP"))
            continue;
        std::string name = file.substr(0, file.size() - 4);
        if (!groupFilter.empty() && name.front() == '_')
            continue;
        // "north.grp" and "NORTH.GRP" side by side both come back as "NORTH.GRP"; the set lets the
        // group through once.
        if (!listed.insert(name).second)
            continue;
        rows.emplace_back(name); // cut to 12 bytes
    }
    // Plain byte order puts "B10" before "B9", unlike the length-first order of the member lists.
    SortTextRows(rows, 1, static_cast<int>(rows.size()), false /*lengthFirst*/);
    std::vector<std::string> names;
    for (const auto& row : rows) {
        // The limit is applied after sorting, so the names kept are the first 1000 in order and
        // not the first the folder happened to return.
        if (names.size() == static_cast<size_t>(kMaxListedGroups))
            break;
        names.push_back(row.str());
    }
    return names;
}

Status WriteGroupPeriod(std::string_view group, const TGroupPeriod& period) {
    std::string file = GroupFileName(group, ".GRC");
    if (file.empty())
        return Status::InvalidArgument(InvalidGroupNameMessage(group));
    TRecordFile f;
    // The record size is the full 16 bytes, so the single Write below stores both dates as one
    // record.
    int r = RewriteRecordFile(f, file, kGroupPeriodSize);
    if (r != 0)
        return FileError(file, "rewrite", r);
    uint8_t rec[kGroupPeriodSize];
    codec::PutGroupPeriod(rec, period);
    Status s;
    if (!f.Write(rec))
        s = FileError(file, "write", f.ioResult());
    int c = CloseRecordFile(f);
    if (s.ok() && c != 0)
        s = FileError(file, "close", c);
    return s;
}

bool ReadGroupPeriod(std::string_view group, TGroupPeriod* period) {
    std::string file = GroupFileName(group, ".GRC");
    if (file.empty())
        return false;
    TRecordFile f;
    if (OpenRecordFileRead(f, file, kGroupPeriodSize) != 0)
        return false;
    uint8_t rec[kGroupPeriodSize];
    bool ok = f.ReadAt(0, rec);
    CloseRecordFile(f);
    // On failure *period is left as the caller set it, so a default put there beforehand survives.
    if (ok)
        *period = codec::GetGroupPeriod(rec);
    return ok;
}

Status DeleteGroupPeriod(std::string_view group) {
    std::string file = GroupFileName(group, ".GRC");
    if (file.empty())
        return Status::InvalidArgument(InvalidGroupNameMessage(group));
    return EraseDataFile(file);
}

bool AddClientToGroup(std::string_view group, TGroupSlots* slots, std::string_view account) {
    std::string file = GroupFileName(group, ".GRP");
    if (file.empty())
        return false;
    int free = -1;
    // The loop ends at the first free slot: with slots 0 and 1 used and 2 empty, `free` becomes 2.
    // This comes before the list is touched, so an account with all slots used adds nothing to the
    // member list.
    for (int i = 0; i < kGroupSlotCount && free < 0; ++i)
        if (slots->IsEmpty(i))
            free = i;
    if (free < 0)
        return false;
    // The list is written before the slot is set; if the insert fails, the slots are still as they
    // came in.
    if (!SortedListInsert(file, account).ok())
        return false;
    slots->SetSlot(free, group);
    return true;
}

Status RemoveClientFromGroup(std::string_view group, TGroupSlots* slots, std::string_view account) {
    Status s;
    // The loop does not stop at the first match, so a group held in several slots is cleared from
    // each.
    for (int i = 0; i < kGroupSlotCount; ++i) {
        if (slots->IsEmpty(i) || !SameGroupName(slots->Slot(i), group))
            continue;
        // The slot is emptied before the list is edited and stays empty even when the list edit
        // fails; the returned status is then the only sign of it.
        slots->ClearSlot(i);
        std::string file = GroupFileName(group, ".GRP");
        // An unusable name has no member list to edit, so clearing the slot is all there is to do.
        if (file.empty())
            continue;
        Status d = SortedListDelete(file, account);
        if (s.ok())
            s = d;
    }
    return s;
}

bool GroupListsIntersect(const std::array<std::string, 5>& groups, std::string* resultFile, int operatorNumber) {
    // Cleared up front, so an empty first group or a failed open leaves the caller without a file
    // name.
    resultFile->clear();
    if (groups[0].empty())
        return true;
    std::vector<ListCursor> lists;
    for (const auto& g : groups)
        if (!g.empty())
            lists.emplace_back(GroupFileName(g, ".GRP")); // a name breaking the rule has no members

    std::string name = "\\KORV\\" + std::to_string(operatorNumber).substr(0, 3) + "TMPGRP.TMP";
    TRecordFile out;
    // The file is rewritten before anything is compared, so an earlier result does not survive
    // when no account matches now. From here on *resultFile is set even if the function returns
    // false.
    if (RewriteRecordFile(out, name, kListRecordSize) != 0)
        return false;
    *resultFile = name;

    std::vector<uint8_t> result;
    // One empty or missing list means no common account. Checking here also keeps key() from being
    // called on a cursor without a block.
    bool alive = std::all_of(lists.begin(), lists.end(), [](const ListCursor& c) { return c.live(); });
    while (alive) {
        // Bring every list up to the first list's key; any list running out ends the intersection.
        size_t j = 1;
        // `j` counts the lists that agree with the first one's key. With "5", "9", "12" against
        // "9", "12": "5" sorts before "9", so the first list moves to "9"; they agree and "9" is
        // written, then "12" in the same way.
        while (alive && j < lists.size()) {
            int c = CompareLengthFirst(lists[0].key(), lists[j].key());
            if (c == kSortsBefore) {
                alive = lists[0].Advance();
                // The first list has a new key, so earlier agreements no longer count and the
                // comparison starts over at the second list.
                j = 1;
            } else if (c == kSortsAfter) {
                alive = lists[j].Advance();
            } else {
                ++j;
            }
        }
        // A list ran out before all agreed, so the first list's current key is not common and must
        // not be written.
        if (!alive)
            break;
        result.resize(result.size() + kListRecordSize);
        codec::PutListKey(result.data() + result.size() - kListRecordSize, lists[0].key());
        alive = lists[0].Advance();
    }
    int32_t written = static_cast<int32_t>(result.size() / kListRecordSize);
    // The count is in records of kListRecordSize, not bytes. With no match nothing is written and
    // the file stays empty.
    bool ok = written == 0 || out.Write(result.data(), written);
    if (CloseRecordFile(out) != 0)
        ok = false;
    return ok && written > 0;
}

} // namespace korv
