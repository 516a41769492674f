// What the pager sender uses of the data store: its start, the page lock, the contact, the event.
// The one file that knows the store's interface; the rest of the pager sender sees only this.
#pragma once

#include "platform/Clock.h"
#include "platform/Status.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace korv::senders {

inline constexpr int32_t kPagerContactSize = 158;
inline constexpr uint8_t kAlphanumericPager = 1;
inline constexpr uint8_t kNumericPager = 2;
inline constexpr int kPagerEventTextCapacity = 100;

// A notice contact as the pager sender reads it; texts are station bytes.
struct PagerContact {
    std::string account;
    uint8_t kind = 0; // 1 alphanumeric pager, 2 numeric pager; 3 e-mail and 4 SMS are not paged
    std::string number;
    std::string identifier;
    std::string baud;
    std::string delay;
};

// The start, once the program's options are applied (platform/ProgramOptions.h): this computer's
// name (it must have one for the lock table) and the code page of the configured language (read,
// never written). An error when the program cannot work on the station.
Status InitPagerStore();

// UTF-8 (the command line) to station bytes, and how many bytes of `bytes` fit in `capacity`
// without cutting a character in two.
std::string ToStationText(std::string_view utf8);
size_t FitStationText(std::string_view bytes, size_t capacity);

// The contact at byte `offset` of PAGER.DAT. False when there is none: a missing file, or nothing
// at that offset (*contact then has kind 0 and an empty account).
bool ReadPagerContactAt(int32_t offset, PagerContact* contact);

// One try to take "PagerLock" in GENERAL.LCK. Held: another computer's entry carries it (or the
// table is full); *holder names that computer. Failed: the table could not be used (shown).
enum class PagerLockTry { Taken, Held, Failed };
PagerLockTry TryTakePagerLock(std::string* holder);
void ReleasePagerLock();

// Stores the outcome of a page for `account`: type 1 (sent) or 10 (failed), `text` cut to 100
// bytes, priority 0, now, the account's record number (-1 when unknown).
Status StorePagerEvent(std::string_view account, bool sent, std::string_view text);

} // namespace korv::senders
