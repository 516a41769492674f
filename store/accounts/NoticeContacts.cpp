/*
 * Stores one notice contact per fixed-size record of PAGER.DAT and builds and starts the commands
 * that send a page or an SMS. Callers keep only a byte offset: it is passed by reference to the
 * read, write and rename functions, which set it to -1 when the link no longer leads to a record.
 * Records pass through one encode and decode pair, so memory layout never reaches the disk. An SMS
 * command is built from a contact in memory, while a pager command carries just the offset, so
 * that contact has to be written first.
 */
#include "store/accounts/NoticeContacts.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/SharedFile.h"
#include "store/base/CodePage.h"
#include "store/base/Codec.h"
#include "store/base/FileAccess.h"
#include "store/base/FreeLists.h"
#include "store/config/Config.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace korv {

namespace codec {

// Must cover the same fields at the same offsets as DecodePagerRecord: a rename decodes a record
// and writes the whole of it back, so a field missing from either side would be lost there.
void EncodePagerRecord(const TPagerRecord& c, uint8_t* out) {
    c.Account.Store(out + kPagerAccount);
    PutU8(out + kPagerKind, c.Kind);
    c.Number.Store(out + kPagerNumber);
    c.Identifier.Store(out + kPagerIdentifier);
    c.Baud.Store(out + kPagerBaud);
    c.Delay.Store(out + kPagerDelay);
    PutU8(out + kPagerFlag1, c.MessageFlag1);
    PutU8(out + kPagerFlag2, c.MessageFlag2);
}

TPagerRecord DecodePagerRecord(const uint8_t* in) {
    TPagerRecord c;
    c.Account.Load(in + kPagerAccount);
    c.Kind = GetU8(in + kPagerKind);
    c.Number.Load(in + kPagerNumber);
    c.Identifier.Load(in + kPagerIdentifier);
    c.Baud.Load(in + kPagerBaud);
    c.Delay.Load(in + kPagerDelay);
    c.MessageFlag1 = GetU8(in + kPagerFlag1);
    c.MessageFlag2 = GetU8(in + kPagerFlag2);
    return c;
}

} // namespace codec

namespace {

// Reads up to `len` bytes at `offset`; the count read, or -1 on an error.
ssize_t ReadSome(int fd, int64_t offset, uint8_t* buf, size_t len) {
    // pread may return fewer bytes than asked for, so reading goes on until the buffer is full or
    // 0 marks the end of the file. An interrupted call is repeated and does not count as an error.
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::pread(fd, buf + done, len - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

Status PagerError(const char* what, int r) {
    return platform::FileStatus(r, platform::DataPath(kPagerFile), what);
}

Status WriteRecordAt(int fd, int32_t offset, const TPagerRecord& c) {
    uint8_t rec[kPagerRecordSize];
    codec::EncodePagerRecord(c, rec);
    int r = platform::WriteAt(fd, offset, rec, sizeof rec);
    return r == 0 ? Status::OK() : PagerError("write", r);
}

} // namespace

void ClearPagerContact(TPagerRecord& contact) {
    contact.Kind = kNoticeNone;
    contact.Number.Clear();
    contact.Identifier.Clear();
    contact.MessageFlag1 = 0;
    contact.MessageFlag2 = 0;
}

bool ReadPagerContact(TPagerRecord& contact, int32_t& offset) {
    ClearPagerContact(contact);
    if (offset < 0)
        return false;
    platform::FileHandle h = OpenDataHandleShared(kPagerFile);
    if (!h.valid()) {
        offset = -1;
        return false;
    }
    uint8_t rec[kPagerRecordSize];
    // The cleared contact is encoded first and the bytes read are laid over it. With a file of 200
    // bytes and offset 158, 42 bytes replace the start of the record and the other 116 keep the
    // caller's values. At or past the end nothing is replaced, and the result is still true.
    codec::EncodePagerRecord(contact, rec);
    uint8_t got[kPagerRecordSize];
    ssize_t n = ReadSome(h.fd(), offset, got, sizeof got);
    if (n < 0) {
        offset = -1;
        return false;
    }
    // A record cut short by the end of the file keeps the cleared bytes past what was read.
    std::copy(got, got + n, rec);
    contact = codec::DecodePagerRecord(rec);
    return true;
}

Status WritePagerContact(const TPagerRecord& contact, int32_t& offset, bool keep) {
    platform::FileHandle h = OpenDataHandleWrite(kPagerFile, true /*create*/);
    if (!h.valid())
        return Status::IOError(platform::DataPath(kPagerFile) + ": update open failed");
    if (keep && offset < 0) {
        offset = FreeListTake(kPagerFreeList);
        if (offset < 0) {
            int64_t size = platform::FileSize(h.fd());
            // The offset is an int32_t, so an append is refused unless the end of the new record
            // fits in that range too.
            if (size < 0 || size > INT32_MAX - kPagerRecordSize)
                return PagerError("size", -1);
            offset = static_cast<int32_t>(size);
        }
    }
    if (offset < 0)
        return Status::OK();
    if (keep)
        return WriteRecordAt(h.fd(), offset, contact);
    int32_t old = offset;
    // Released before the record is cleared: if the release fails, the contact and the caller's
    // offset are both still intact.
    Status s = FreeListRelease(kPagerFreeList, old);
    if (!s.ok())
        return s;
    // From here the offset is on the free list and may be given to another contact, so the
    // caller's link is dropped even if the write below fails.
    offset = -1;
    TPagerRecord cleared = contact;
    ClearPagerContact(cleared);
    return WriteRecordAt(h.fd(), old, cleared);
}

Status RenamePagerContactAccount(std::string_view oldAccount, std::string_view newAccount, int32_t& offset) {
    if (offset < 0)
        return Status::OK();
    platform::FileHandle h = OpenDataHandleWrite(kPagerFile, false /*create*/);
    if (!h.valid()) {
        offset = -1;
        return Status::OK();
    }
    uint8_t rec[kPagerRecordSize];
    int r = platform::ReadAt(h.fd(), offset, rec, sizeof rec);
    if (r != 0)
        return PagerError("read", r);
    TPagerRecord c = codec::DecodePagerRecord(rec);
    // A record that carries another account is left alone and is no error; the offset is kept as
    // it is.
    if (c.Account.view() != oldAccount)
        return Status::OK();
    c.Account = newAccount;
    return WriteRecordAt(h.fd(), offset, c);
}

// The cut applies only when there is a prefix, and it counts station bytes, as SmsCommandLine
// converts to UTF-8 afterwards.
std::string SmsTelephone(std::string_view number, const TCompanyConfig& config) {
    std::string_view prefix = config.DialPrefix.view();
    if (prefix.empty())
        return std::string(number);
    std::string tel = std::string(prefix) + std::string(number);
    CutText(tel, kSmsTelephoneCapacity);
    return tel;
}

TSenderCommand SmsCommandLine(std::string_view account, std::string_view message, const TPagerRecord& contact,
                              std::string_view port, const TCompanyConfig& config) {
    TSenderCommand cmd;
    cmd.program = platform::DeliverablePath(kSmsSenderProgram);
    // The message travels as one argument whatever quotes or blanks it holds: no shell sees it.
    std::string text = std::string(account) + " " + std::string(message);
    cmd.args = {StationToUtf8(port), StationToUtf8(SmsTelephone(contact.Number.view(), config)), StationToUtf8(text)};
    cmd.workdir = platform::DataRootDir();
    return cmd;
}

TSenderCommand PagerCommandLine(int32_t offset, std::string_view text) {
    TSenderCommand cmd;
    cmd.program = platform::DeliverablePath(kPagerSenderProgram);
    // Only the blank is replaced, one for one: "LOW BATTERY 12" becomes "LOW_BATTERY_12", while
    // tabs and existing underscores pass unchanged.
    std::string page(text);
    for (char& c : page)
        if (c == ' ')
            c = '_';
    cmd.args = {std::to_string(offset), StationToUtf8(page)};
    cmd.workdir = platform::DataRootDir();
    return cmd;
}

namespace {

// The senders show their own window; there is no focus to keep from them here.
Status Start(const TSenderCommand& cmd, bool* started) {
    Status s = platform::StartDetached(cmd.program, cmd.args, cmd.workdir);
    if (started)
        *started = s.ok();
    return s;
}

} // namespace

Status StartSmsSender(std::string_view account, std::string_view message, const TPagerRecord& contact,
                      std::string_view port, const TCompanyConfig& config, bool* started) {
    // Cleared up front so that an OK status with *started false tells the caller there was nothing
    // to start, as opposed to a failed start, which returns an error.
    if (started)
        *started = false;
    if (port.empty() || contact.Number.empty())
        return Status::OK();
    return Start(SmsCommandLine(account, message, contact, port, config), started);
}

Status StartPagerSender(int32_t offset, std::string_view text, bool* started) {
    if (started)
        *started = false;
    if (offset < 0)
        return Status::OK();
    return Start(PagerCommandLine(offset, text), started);
}

} // namespace korv
