/*
 * Keeps small files named after an account in the data folder, each with its due time stored as
 * the file's own modification time. Extensions tell the kinds apart, and some carry a partition
 * number. Writers check the account and the time, then go through one routine that writes the
 * content and sets the time while holding the file; readers get content, full size and time back
 * from one open. A due file is taken by judging, reading and erasing it under a single hold, and
 * can be put back with the same time. Deactivations and client notes are fixed-size images on top
 * of this, refused on reading when the size differs.
 */
#include "store/accounts/SideFiles.h"

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/SharedFile.h"
#include "store/accounts/Clients.h"
#include "store/base/FileAccess.h"
#include "store/base/TextHelpers.h"
#include "store/text/LangueTable.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace korv {

namespace codec {

// `out` must have room for kClientNoteSize bytes. Each line starts kClientNoteLineCapacity + 1
// bytes after the one before, the extra byte being its length; DecodeClientNote relies on the same
// offsets.
void EncodeClientNote(const TClientNote& note, uint8_t* out) {
    note.OperatorName.Store(out + kNoteOperator);
    for (int i = 0; i < kClientNoteLineCount; ++i)
        note.Lines[static_cast<size_t>(i)].Store(out + kNoteLines + i * (kClientNoteLineCapacity + 1));
}

// There is no length parameter, so the caller must already know that the whole image is there;
// ReadClientNote compares the file size first.
TClientNote DecodeClientNote(const uint8_t* in) {
    TClientNote note;
    note.OperatorName.Load(in + kNoteOperator);
    for (int i = 0; i < kClientNoteLineCount; ++i)
        note.Lines[static_cast<size_t>(i)].Load(in + kNoteLines + i * (kClientNoteLineCapacity + 1));
    return note;
}

} // namespace codec

namespace {

// The partition digits of ".R<p>" / ".Z<p>": 0..10 without a leading zero; -1 when they are not.
int ParsePartitionDigits(std::string_view digits) {
    // Refusing a leading zero gives each partition a single accepted spelling: "7" is 7, while
    // "07" is -1. The limit of two digits also keeps the sum below from overflowing.
    if (digits.empty() || digits.size() > 2 || (digits.size() == 2 && digits[0] == '0'))
        return -1;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value < kSideFilePartitions ? value : -1;
}

// The kind and partition of an extension given with its '.'.
std::optional<std::pair<TSideFileKind, int>> ParseExtension(std::string_view extension) {
    // Matching is done on the upper-cased form, so ".r3" and ".R3" are the same kind and
    // partition.
    const std::string up = platform::UpperName(extension);
    if (up == kFollowUpExtension)
        return std::pair{TSideFileKind::FollowUp, -1};
    if (up == kClientNoteExtension)
        return std::pair{TSideFileKind::Note, -1};
    // From here on up[1] exists and substr(2) is within range; a bare ".R" simply leaves no
    // digits.
    if (up.size() < 2 || up[0] != '.')
        return std::nullopt;
    const std::string_view digits = std::string_view(up).substr(2);
    // A bare ".Z" is a deactivation without a partition number, reported as -1. A bare ".R" has no
    // such meaning and fails in ParsePartitionDigits.
    if (up[1] == 'Z' && digits.empty())
        return std::pair{TSideFileKind::Deactivation, -1};
    const int partition = ParsePartitionDigits(digits);
    if (partition < 0)
        return std::nullopt;
    if (up[1] == 'R')
        return std::pair{TSideFileKind::ClosingDelay, partition};
    if (up[1] == 'Z')
        return std::pair{TSideFileKind::Deactivation, partition};
    return std::nullopt;
}

// With partitionRequired the bare ".Z" is refused, because its partition is -1. Writing a
// deactivation asks for this; reading one does not, so unnumbered files can still be read.
bool IsKind(std::string_view extension, TSideFileKind kind, bool partitionRequired) {
    const auto parsed = ParseExtension(extension);
    return parsed && parsed->first == kind && (!partitionRequired || parsed->second >= 0);
}

// Nothing is checked here: the account goes into the path as given, and every caller passes it
// through IsSideFileAccount first.
std::string SideFilePath(std::string_view account, std::string_view extension) {
    return platform::DataPath("\\KORV\\" + std::string(account) + std::string(extension));
}

// A name as a scan of the data folder found it (scans compare ignoring case; the name keeps its spelling).
std::string ListedPath(std::string_view fileName) {
    return platform::DataFolder() + "/" + std::string(fileName);
}

std::string ErrnoText(int err) {
    return std::strerror(err);
}

// Only the hour, minute and second are tested, the three fields DueMillis uses.
bool IsValidDueTime(const TTimeRec& t) {
    return t.hour <= 23 && t.minute <= 59 && t.second <= 59;
}

// A calendar date the system uses, or the far date of a deactivation without end. That one keeps
// the month and day it was given, and 29 February (today's, in a leap year) becomes the 28th.
bool IsValidDueDate(TDateRec& d, bool noEndAllowed) {
    // An ordinary valid date passes unchanged. Only the exact year kNoEndYear goes on to the
    // looser test below, and only when the caller allows it.
    if (IsValidDate(d))
        return true;
    if (!noEndAllowed || d.year != kNoEndYear || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31)
        return false;
    // Changes the caller's date, which is why callers hand in a copy. Besides 29 February, a 31st
    // in a month of 30 days would become the 30th.
    d.day = static_cast<uint16_t>(std::min<int>(d.day, DaysInMonth(d.year, d.month)));
    return true;
}

// The due time is local time. Nothing below the second is passed on, so the division by 1000 in
// WriteSideFileAt loses nothing and the stored second can be compared exactly.
int64_t DueMillis(const TDateRec& date, const TTimeRec& time) {
    return platform::FromLocal(
        platform::LocalDateTime{date.year, date.month, date.day, time.hour, time.minute, time.second, 0, 0});
}

void FromModificationTime(const struct stat& st, TDateRec& date, TTimeRec& time) {
    // Seconds and nanoseconds are joined into milliseconds: 12 s and 500000000 ns give 12500. The
    // fraction is then dropped again, as the last field of the time is set to 0.
    const platform::LocalDateTime t =
        platform::ToLocal(static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
    date = TDateRec{static_cast<uint16_t>(t.year), static_cast<uint16_t>(t.month), static_cast<uint16_t>(t.day),
                    static_cast<uint16_t>(t.dayOfWeek)};
    time = TTimeRec{static_cast<uint16_t>(t.hour), static_cast<uint16_t>(t.minute), static_cast<uint16_t>(t.second), 0};
}

// Creates or rewrites the file with `bytes` and sets its modification time, all while holding it
// (other writers denied): the time is set after the last write, and a pass that judges the file
// under the same hold sees either the old content and time or the new ones.
Status WriteSideFileAt(const std::string& path, std::string_view bytes, int64_t dueMillis) {
    NoteDataFileMade(path);
    // A file erased by the pass while this writer waited for it is gone from the folder: write anew.
    for (int attempt = 0; attempt < 3; ++attempt) {
        platform::FileHandle h;
        const int r =
            platform::OpenShared(path, platform::Access::ReadWrite, platform::Share::DenyWrite, true /*create*/, &h);
        if (r != platform::kResultOk)
            return Status::IOError(path + ": cannot be written (" + std::to_string(r) + ")");
        struct stat st {};
        if (::fstat(h.fd(), &st) != 0)
            return Status::IOError(path + ": " + ErrnoText(errno));
        // A link count of 0 means the name was erased after this open got the file. Bytes written
        // now would vanish with the handle, so the next turn opens by name again and creates a new
        // file, up to three times in all.
        if (st.st_nlink == 0)
            continue;
        int w = platform::WriteAt(h.fd(), 0, bytes.data(), bytes.size());
        // Cuts off the tail of a longer old content: 30 bytes written over a file of 100 would
        // otherwise leave 70 old ones behind, and readers that compare sizes would refuse the
        // file.
        if (w == platform::kResultOk)
            w = platform::Truncate(h.fd(), static_cast<int64_t>(bytes.size()));
        if (w != platform::kResultOk)
            return Status::IOError(path + ": write failed (" + std::to_string(w) + ")");
        struct timespec times[2];
        times[0].tv_sec = 0;
        // The access time is left as it is; only the second element, the modification time,
        // carries meaning.
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(dueMillis / 1000);
        times[1].tv_nsec = 0;
        // Writing and truncating move the modification time to the present, so this call has to
        // stay behind both. Any write added after it would overwrite the due time.
        if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
            return Status::IOError(path + ": setting the due time failed: " + ErrnoText(errno));
        // A file system that cannot keep the time would move the due time unseen.
        struct stat after {};
        // Whole seconds are enough to compare, since the fraction was set to 0. A file system with
        // steps of two seconds would turn 13:00:01 into 13:00:00, which is reported here as an
        // error although the content has been written.
        if (::fstat(h.fd(), &after) != 0 || after.st_mtim.tv_sec != times[1].tv_sec)
            return Status::IOError(path + ": the file system did not keep the due time");
        // Closed explicitly so that an error at this point reaches the caller instead of being
        // lost when the handle goes out of scope.
        if (const int c = h.Close(); c != 0)
            return Status::IOError(path + ": close failed (" + std::to_string(c) + ")");
        return Status::OK();
    }
    return Status::IOError(path + ": erased again and again while being written");
}

// Reads a file without waiting for anybody: up to `max` bytes, its size and its due time.
bool ReadSideFileAt(const std::string& path, size_t max, std::string* bytes, int64_t* size, TDateRec& date,
                    TTimeRec& time) {
    if (!MayExistInBatch(path))
        return false;
    platform::FileHandle h;
    if (platform::TryOpenShared(path, platform::Access::Read, platform::Share::DenyNone, false, &h) != 0)
        return false;
    struct stat st {};
    if (::fstat(h.fd(), &st) != 0)
        return false;
    // Date, time and size are filled in before the content is read, so on a false return they may
    // already have changed; callers must go by the result alone.
    FromModificationTime(st, date, time);
    *size = st.st_size;
    // `bytes` stops at `max` but `*size` is the full length of the file. That lets a caller notice
    // a file that is too long: one byte over the expected size fills the buffer completely, yet
    // the size differs. An empty file succeeds with no bytes.
    bytes->assign(std::min(max, static_cast<size_t>(st.st_size)), '\0');
    return bytes->empty() || platform::ReadAt(h.fd(), 0, bytes->data(), bytes->size()) == 0;
}

} // namespace

// --- Names ---

bool IsSideFileAccount(std::string_view account) {
    // A dot is refused because ParseSideFileName ends the account at the first one, and separators
    // because the account becomes part of a path.
    if (account.empty() || account.size() > static_cast<size_t>(kAccountNumberCapacity))
        return false;
    for (char c : account) {
        // Compared as unsigned: where char is signed, a byte above 0x7F would be negative and be
        // refused as if it were a control character.
        const auto b = static_cast<unsigned char>(c);
        if (b <= ' ' || b == 0x7F || c == '.' || c == '/' || c == '\\')
            return false;
    }
    return true;
}

std::string ClosingDelayExtension(int partition) {
    // A partition out of range gives an empty string rather than an error, so callers must test
    // for it.
    return partition >= 0 && partition < kSideFilePartitions ? ".R" + std::to_string(partition) : std::string();
}

// Has the same range and the same empty answer as ClosingDelayExtension; DescribeDeactivation uses
// the empty string to refuse a bad partition.
std::string DeactivationExtension(int partition) {
    return partition >= 0 && partition < kSideFilePartitions ? ".Z" + std::to_string(partition) : std::string();
}

std::optional<TSideFileName> ParseSideFileName(std::string_view fileName) {
    // Split at the first dot: "1234.R3" gives account "1234" and extension ".R3", while
    // "1234.A.R3" gives ".A.R3", whose tail is no partition number.
    const size_t dot = fileName.find('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    const std::string_view account = fileName.substr(0, dot);
    const std::string_view extension = fileName.substr(dot);
    if (!IsSideFileAccount(account))
        return std::nullopt;
    const auto parsed = ParseExtension(extension);
    if (!parsed)
        return std::nullopt;
    // File name and extension keep the spelling found on disk, which matters where names are
    // case-sensitive: a later open must use the very same letters.
    return TSideFileName{std::string(fileName), std::string(account), parsed->first, parsed->second,
                         std::string(extension)};
}

std::vector<TSideFileName> ListSideFiles(TSideFileKind kind) {
    std::vector<TSideFileName> names;
    std::error_code ec;
    // An error ends the scan without being reported: the names found so far are returned, or an
    // empty list when the folder cannot be opened.
    for (std::filesystem::directory_iterator it(platform::DataFolder(), ec), end; !ec && it != end; it.increment(ec)) {
        // Has its own error code, so an entry whose type cannot be determined is skipped without
        // stopping the scan through `ec`.
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        auto parsed = ParseSideFileName(it->path().filename().string());
        if (parsed && parsed->kind == kind)
            names.push_back(std::move(*parsed));
    }
    // A directory is read in no particular order; sorting gives callers a repeatable one.
    std::sort(names.begin(), names.end(), [](const TSideFileName& a, const TSideFileName& b) {
        return CompareLengthFirst(a.fileName, b.fileName) == kSortsBefore;
    });
    return names;
}

// --- Due times ---

bool IsSideFileDue(const TDateRec& dueDate, const TTimeRec& dueTime, const TDateRec& today, const TTimeRec& now) {
    // A deactivation without end is stored with the year kNoEndYear and never falls due.
    if (dueDate.year >= kNoEndYear)
        return false;
    // The due moment itself does not count as passed: a file due today at 14:30:00 is not due at
    // 14:30:00, but is at 14:30:01. The time only decides when the dates are equal.
    const int byDate = CompareDates(dueDate, today);
    return byDate < 0 || (byDate == 0 && CompareTimes(dueTime, now) < 0);
}

// --- Writing and reading a side file ---

Status WriteSideFile(std::string_view account, std::string_view extension, std::string_view bytes, const TDateRec& date,
                     const TTimeRec& time, bool noEndAllowed) {
    if (!IsSideFileAccount(account))
        return Status::InvalidArgument("no side file for account " + std::string(account));
    // Works on a copy, because IsValidDueDate may lower the day.
    TDateRec due = date;
    if (!IsValidDueDate(due, noEndAllowed) || !IsValidDueTime(time))
        return Status::InvalidArgument("invalid due time");
    return WriteSideFileAt(SideFilePath(account, extension), bytes, DueMillis(due, time));
}

bool ReadSideFile(std::string_view account, std::string_view extension, size_t max, std::string* bytes, int64_t* size,
                  TDateRec& date, TTimeRec& time) {
    // An unusable account ends the call before the outputs are touched.
    return IsSideFileAccount(account) && ReadSideFileAt(SideFilePath(account, extension), max, bytes, size, date, time);
}

bool IsSideFileExtension(std::string_view extension, TSideFileKind kind, bool partitionRequired) {
    return IsKind(extension, kind, partitionRequired);
}

// --- Deactivations ---

Status WriteDeactivationFile(std::string_view account, const TTimeRec& time, const TDateRec& date,
                             std::string_view extension, std::string_view codes) {
    if (!IsSideFileAccount(account))
        return Status::InvalidArgument("no side file for account " + std::string(account));
    if (!IsKind(extension, TSideFileKind::Deactivation, true))
        return Status::InvalidArgument("not a deactivation extension: " + std::string(extension));
    TDateRec end = date;
    if (!IsValidDueDate(end, true) || !IsValidDueTime(time))
        return Status::InvalidArgument("invalid ending time");
    // Zero-filled, so the bytes after the codes are defined and the file has the same size however
    // few codes there are. ReadDeactivationFile depends on that exact size.
    std::array<uint8_t, kDeactivationFileSize> image{};
    codec::PutShortString(image.data(), kDeactivationCodesCapacity, codes);
    return WriteSideFileAt(SideFilePath(account, extension),
                           std::string_view(reinterpret_cast<const char*>(image.data()), image.size()),
                           DueMillis(end, time));
}

bool ReadDeactivationFile(std::string_view account, std::string& codes, std::string_view extension) {
    // Emptied before the first test, so every false return leaves no codes; ShowDeactivations
    // relies on this when a file cannot be read.
    codes.clear();
    if (!IsSideFileAccount(account) || !IsKind(extension, TSideFileKind::Deactivation, false))
        return false;
    std::string bytes;
    int64_t size = 0;
    TDateRec date;
    TTimeRec time;
    // The size must match exactly. A shorter file would leave too few bytes for the short string
    // below, and a longer one is refused even though its first bytes were read.
    if (!ReadSideFileAt(SideFilePath(account, extension), kDeactivationFileSize, &bytes, &size, date, time) ||
        size != kDeactivationFileSize)
        return false;
    codes = codec::GetShortString(reinterpret_cast<const uint8_t*>(bytes.data()), kDeactivationCodesCapacity);
    return true;
}

// Only the file's time is looked at, not its content. The result is empty when the partition is
// out of range, the account is unusable or there is no file.
std::string DescribeDeactivation(std::string_view account, int partition) {
    const std::string extension = DeactivationExtension(partition);
    if (extension.empty() || !IsSideFileAccount(account))
        return {};
    struct stat st {};
    if (::stat(SideFilePath(account, extension).c_str(), &st) != 0)
        return {};
    TDateRec date;
    TTimeRec time;
    FromModificationTime(st, date, time);
    // FormatHHMM takes the time as one number: 14:05 becomes 14 * 100 + 5 = 1405.
    std::string text = " " + CurrentLangue()->TxtUntil.str() + " " + FormatDate(date, 'i') + " " +
                       CurrentLangue()->TxtAt.str() + " " + FormatHHMM(time.hour * 100 + time.minute);
    CutText(text, 50);
    return text;
}

// --- Erasing ---

Status EraseAccountFile(std::string_view account, std::string_view extension) {
    if (!IsSideFileAccount(account))
        return Status::InvalidArgument("no side file for account " + std::string(account));
    // One to four ASCII letters or digits after the dot: ".R10" and ".CTM" pass, while a separator
    // or a second dot is refused, which keeps the path inside the data folder.
    bool plainExtension = extension.size() >= 2 && extension.size() <= 5 && extension[0] == '.';
    for (char c : extension.substr(1))
        plainExtension = plainExtension && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
    if (!plainExtension)
        return Status::InvalidArgument("not an account file extension: " + std::string(extension));
    const std::string path = SideFilePath(account, extension);
    if (!MayExistInBatch(path))
        return Status::OK();
    // Held while it is erased, so a writer that has it finishes first.
    platform::FileHandle h;
    const int r =
        platform::OpenShared(path, platform::Access::ReadWrite, platform::Share::DenyWrite, false /*create*/, &h);
    // A file that is already absent counts as erased, so erasing twice is no error. The same goes
    // for ENOENT below, when the name disappears between the open and the unlink.
    if (r == platform::kResultFileNotFound || r == platform::kResultPathNotFound)
        return Status::OK();
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return Status::IOError(path + ": erase failed: " + ErrnoText(errno));
    return Status::OK();
}

// Judging, reading and erasing happen under one hold, so a writer cannot move the due time between
// the decision and the erase. `problem` is set only with Failed; NotDue leaves the file in place
// but has already filled in the date and time.
TTakeResult TakeDueSideFile(std::string_view fileName,
                            const std::function<bool(const TDateRec&, const TTimeRec&)>& isDue, TTakenSideFile* taken,
                            Status* problem) {
    if (!platform::IsSafeFileComponent(fileName)) {
        *problem = Status::InvalidArgument("not a file name: " + std::string(fileName));
        return TTakeResult::Failed;
    }
    const std::string path = ListedPath(fileName);
    platform::FileHandle h;
    const int r =
        platform::OpenShared(path, platform::Access::ReadWrite, platform::Share::DenyWrite, false /*create*/, &h);
    if (r == platform::kResultFileNotFound || r == platform::kResultPathNotFound)
        return TTakeResult::Gone;
    if (r != platform::kResultOk) {
        *problem = Status::IOError(path + ": cannot be opened (" + std::to_string(r) + ")");
        return TTakeResult::Failed;
    }
    struct stat st {};
    if (::fstat(h.fd(), &st) != 0) {
        *problem = Status::IOError(path + ": " + ErrnoText(errno));
        return TTakeResult::Failed;
    }
    // The file was erased by someone else after this open got it. Answering Gone keeps the same
    // content from being taken twice.
    if (st.st_nlink == 0)
        return TTakeResult::Gone;
    FromModificationTime(st, taken->date, taken->time);
    if (!isDue(taken->date, taken->time))
        return TTakeResult::NotDue;
    // A side file is a few bytes; anything much larger is not one of ours to read whole.
    taken->size = st.st_size;
    taken->bytes.assign(static_cast<size_t>(std::min<int64_t>(st.st_size, kClientNoteSize)), '\0');
    if (!taken->bytes.empty() && platform::ReadAt(h.fd(), 0, taken->bytes.data(), taken->bytes.size()) != 0) {
        *problem = Status::IOError(path + ": cannot be read");
        return TTakeResult::Failed;
    }
    // Erased last, once the content is in memory: a failed read returns above and leaves the file
    // to be taken another time.
    if (::unlink(path.c_str()) != 0) {
        *problem = Status::IOError(path + ": erase failed: " + ErrnoText(errno));
        return TTakeResult::Failed;
    }
    return TTakeResult::Taken;
}

// Undoes a TakeDueSideFile: the content goes back under the listed name with the due time it was
// read with, so the file is due again at once by the same test. The date is not validated again,
// as it came from the file itself.
Status RestoreSideFile(std::string_view fileName, const TTakenSideFile& taken) {
    if (!platform::IsSafeFileComponent(fileName))
        return Status::InvalidArgument("not a file name: " + std::string(fileName));
    return WriteSideFileAt(ListedPath(fileName), taken.bytes, DueMillis(taken.date, taken.time));
}

// --- The deactivation list ---

TSideFileGrid ShowDeactivations(const Session& session) {
    TSideFileGrid grid;
    grid.headings = {CurrentLangue()->TxtNumber5.str(), CurrentLangue()->TxtName9.str()};
    for (const TSideFileName& name : ListSideFiles(TSideFileKind::Deactivation)) {
        int32_t recno = -1;
        auto client = std::make_unique<TClientRecord>();
        LoadClient(name.account, recno, *client, session);
        // Files whose account has no loadable client are left out of the list.
        if (recno < 0 || client->LoadedFlag == 0)
            continue;
        std::string codes;
        // A marker that cannot be read lists as a whole partition, as one without codes does.
        (void)ReadDeactivationFile(name.account, codes, name.extension);
        // A bare ".Z" has partition -1 and is shown without a number.
        const std::string partition = name.partition >= 0 ? std::to_string(name.partition) : std::string();
        // The state is a label, the partition number and, when there are codes, the codes in
        // brackets: codes "12" on partition 3 end in "3 (12)".
        std::string state = codes.empty() ? CurrentLangue()->TxtTestP.str() + partition
                                          : CurrentLangue()->TxtCodeP.str() + partition + " (" + codes + ")";
        grid.rows.push_back({name.account, client->ClientName.str(), std::move(state)});
    }
    // Must be set before the placeholder row is added below; afterwards the grid is never empty,
    // and a list without any deactivation would come out enabled.
    grid.enabled = !grid.rows.empty();
    if (grid.rows.empty())
        grid.rows.push_back({"", CurrentLangue()->TxtNone.str(), ""});
    return grid;
}

// --- Notes ---

void ClearClientNote(TClientNote& note) {
    note.OperatorName.Clear();
    for (auto& line : note.Lines)
        line.Clear();
}

bool ReadClientNote(std::string_view account, TClientNote& note, TDateRec& endDate) {
    // Cleared first so that the caller can tell two false answers apart: a cleared date when no
    // note could be read, today's date when the note had expired.
    ClearDate(endDate);
    if (!IsSideFileAccount(account))
        return false;
    std::string bytes;
    int64_t size = 0;
    TTimeRec time;
    TDateRec fileDate;
    if (!ReadSideFileAt(SideFilePath(account, kClientNoteExtension), kClientNoteSize, &bytes, &size, fileDate, time))
        return false;
    // A note of another size is not read, and not deleted either: a later save replaces it.
    if (size != kClientNoteSize)
        return false;
    TDateRec today;
    ReadLocalDate(today);
    // The end date itself no longer counts: a note ending on 14 March is returned up to 13 March
    // and erased by a read on the 14th. `note` is filled in only on this branch.
    if (CompareDates(fileDate, today) > 0) {
        note = codec::DecodeClientNote(reinterpret_cast<const uint8_t*>(bytes.data()));
        endDate = fileDate;
        return true;
    }
    // A note that cannot be erased now is past its date all the same: the next read tries again.
    (void)EraseAccountFile(account, kClientNoteExtension);
    endDate = today;
    return false;
}

Status WriteClientNote(std::string_view account, TClientNote& note, const TDateRec& endDate,
                       std::string_view operatorName) {
    if (!IsSideFileAccount(account))
        return Status::InvalidArgument("no note file for account " + std::string(account));
    // Takes ordinary dates only; the far date of a deactivation without end gets no exception
    // here.
    if (!IsValidDate(endDate))
        return Status::InvalidArgument("invalid ending date");
    // Stored in the caller's own note, not in a copy, so the caller sees the new operator name
    // even when the write fails.
    note.OperatorName = operatorName;
    std::array<uint8_t, kClientNoteSize> image;
    codec::EncodeClientNote(note, image.data());
    TTimeRec now;
    // The file's time of day is merely the moment of saving; ReadClientNote compares the date
    // alone.
    ReadLocalTime(now);
    return WriteSideFileAt(SideFilePath(account, kClientNoteExtension),
                           std::string_view(reinterpret_cast<const char*>(image.data()), image.size()),
                           DueMillis(endDate, now));
}

} // namespace korv
