// Notice contacts and starting the senders.
//
// An account may have one notice contact: a pager, up to two e-mail addresses or a mobile telephone
// for SMS. The contact is one TPagerRecord in "\KORV\PAGER.DAT", addressed by its byte offset
// (0, 158, 316, ...); the account record keeps that offset as its notice link and an event to be
// notified carries it too. Released offsets are listed in the free-record list "\KORV\PAGER.FL"
// (stored like record numbers). PAGER.DAT is opened per operation: shared for reading, denying other
// writers for writing.
//
// TPagerRecord (158 bytes, little-endian; str[n] = length byte + n bytes):
//   off  size  type      field
//   0    11    str[10]   Account       TAccountNumber of the owning account
//   11   1     u8        Kind          0 none, 1 alphanumeric pager, 2 numeric pager, 3 e-mail, 4 SMS
//   12   61    str[60]   Number        pager telephone, first e-mail address or SMS telephone number
//   73   61    str[60]   Identifier    alphanumeric pager identifier, or second e-mail address
//   134  11    str[10]   Baud          text; alphanumeric pager
//   145  11    str[10]   Delay         text; numeric pager
//   156  1     u8        MessageFlag1  1: the e-mail to the first address carries the configured
//                                      subject, header and footer lines
//   157  1     u8        MessageFlag2  the same for the second address
//
// Pages and SMS are sent by separate programs started with an argument list and not waited for:
//   SMS sender   (Pirolet.vlt): port, telephone, "<account> <message>" (one argument, as it stands)
//   pager sender (KVPager.Vlt): the contact's byte offset in decimal, the text with each blank as "_"
// They are the deliverables beside the running program, started with the data root as their working
// folder. Arguments are handed over in UTF-8, the text form of a command line here.
#pragma once

#include "platform/Status.h"
#include "store/base/ShortString.h"
#include "store/base/TextHelpers.h"
#include "store/config/Config.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

inline constexpr int kPagerRecordSize = 158;
inline constexpr std::string_view kPagerFile = "\\KORV\\PAGER.DAT";
inline constexpr std::string_view kPagerFreeList = "\\KORV\\PAGER.FL";
inline constexpr std::string_view kSmsSenderProgram = "Pirolet.vlt";
inline constexpr std::string_view kPagerSenderProgram = "KVPager.Vlt";
// Dialling prefix and number together are kept to this many bytes.
inline constexpr int kSmsTelephoneCapacity = 80;

enum TNoticeKind : uint8_t {
    kNoticeNone = 0,
    kNoticeAlphaPager = 1,
    kNoticeNumericPager = 2,
    kNoticeEmail = 3,
    kNoticeSms = 4,
};

struct TPagerRecord {
    TAccountNumber Account;
    uint8_t Kind = kNoticeNone;
    ShortString<60> Number;
    ShortString<60> Identifier;
    ShortString<10> Baud;
    ShortString<10> Delay;
    uint8_t MessageFlag1 = 0;
    uint8_t MessageFlag2 = 0;

    bool operator==(const TPagerRecord&) const = default;
};

namespace codec {

inline constexpr int kPagerAccount = 0, kPagerKind = 11, kPagerNumber = 12, kPagerIdentifier = 73, kPagerBaud = 134,
                     kPagerDelay = 145, kPagerFlag1 = 156, kPagerFlag2 = 157;
static_assert(kPagerFlag2 + 1 == kPagerRecordSize, "TPagerRecord is 158 bytes");

// REQUIRES: 158 bytes.
void EncodePagerRecord(const TPagerRecord& c, uint8_t* out);
TPagerRecord DecodePagerRecord(const uint8_t* in);

} // namespace codec

// Kind 0, both addresses empty, both message flags 0; account, baud and delay are left as they are.
void ClearPagerContact(TPagerRecord& contact);

// Clears the contact, then reads the record at byte `offset` of PAGER.DAT (fewer than 158 bytes at
// the end of the file, the rest staying cleared). False for a negative offset; false with the offset
// set to -1 when the file is missing or cannot be read there.
bool ReadPagerContact(TPagerRecord& contact, int32_t& offset);

// Opens PAGER.DAT for update, creating it. With `keep`: a negative offset first becomes a released
// offset from PAGER.FL, else the file's size (append), and the contact is written there. Without
// `keep`: the offset is released into PAGER.FL, a cleared contact (same account) is written at it and
// the offset becomes -1. Nothing is written for a negative offset without `keep`.
[[nodiscard]] Status WritePagerContact(const TPagerRecord& contact, int32_t& offset, bool keep);

// When the contact at `offset` carries `oldAccount`, writes `newAccount` into it. A missing file sets
// the offset to -1 (and is not an error).
[[nodiscard]] Status RenamePagerContactAccount(std::string_view oldAccount, std::string_view newAccount,
                                               int32_t& offset);

// A program to start and its arguments (never a shell line).
struct TSenderCommand {
    std::string program;           // full path of the sender
    std::vector<std::string> args; // UTF-8
    std::string workdir;           // the data root, where the sender finds KORV/
};

// The SMS telephone: the configured dialling prefix followed by the number, cut to 80 bytes; the
// number alone when the prefix is empty.
std::string SmsTelephone(std::string_view number, const TCompanyConfig& config);
// SMS sender: port, telephone, account + " " + message.
TSenderCommand SmsCommandLine(std::string_view account, std::string_view message, const TPagerRecord& contact,
                              std::string_view port, const TCompanyConfig& config);
// Pager sender: offset in decimal, text with every blank replaced by "_".
TSenderCommand PagerCommandLine(int32_t offset, std::string_view text);

// Starts the SMS sender and returns at once, when the port and the contact's number are both not
// empty (else nothing is started and *started is false). A sender that is missing or cannot be started
// is an error.
[[nodiscard]] Status StartSmsSender(std::string_view account, std::string_view message, const TPagerRecord& contact,
                                    std::string_view port, const TCompanyConfig& config, bool* started = nullptr);
// Starts the pager sender and returns at once; nothing for a negative offset.
[[nodiscard]] Status StartPagerSender(int32_t offset, std::string_view text, bool* started = nullptr);

} // namespace korv
