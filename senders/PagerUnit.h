// The pager sender: one page for an alarm notice, through the paging library, and its outcome as an
// event of the account.
//
// kvpager OFFSET TEXT
//   OFFSET  byte offset of the contact in PAGER.DAT: a whole number, a multiple of 158
//   TEXT    the event text with every blank as "_"; its first 255 characters are used
//
// The arguments are checked before anything else; then the contact is read, the key "PagerLock" of
// GENERAL.LCK taken (pausing between tries, giving up after the lock wait), the paging library
// called, the outcome stored as an event and the key released, whatever happened on the way. A stop
// asked by SIGTERM, SIGINT or SIGHUP (while it waits for the key or the modem) ends the wait: the
// page is told "not sent" and the key released.
//   alphanumeric pager: the message is the account, a blank and the text, "_" turned back into blanks
//   numeric pager:      the account, "*" and the digits of the text
// Events: type 1 "          Pager message sent Successfull", or type 10 "Pager: " and why it failed.
// Exit status 0 when the page was sent, 1 otherwise; each outcome is also a line on standard error.
#pragma once

#include "platform/Status.h"
#include "senders/PagerStore.h"
#include "senders/powerpage/PageRecorder.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korv::senders {

inline constexpr char kPageSentText[] = "          Pager message sent Successfull";
inline constexpr char kPageFailedPrefix[] = "Pager: ";
// After kPageFailedPrefix when the sender was stopped (SIGTERM) before the page went.
inline constexpr char kPagerStoppedText[] = "not sent";
inline constexpr size_t kPagerTextLimit = 255;
// How long a sender waits for another station's page before it gives up (seconds), and the setting
// that changes it.
inline constexpr int kPagerLockWaitSeconds = 300;
inline constexpr char kPagerLockWaitSetting[] = "KORV_PAGER_LOCK_WAIT";

struct PagerArguments {
    int32_t offset = 0;
    std::string text; // as given (UTF-8), "_" for blanks
};

// InvalidArgument with the reason for a command line that is no page.
Status ParsePagerArguments(const std::vector<std::string>& args, PagerArguments* out);

// Cuts station bytes to a capacity without splitting a character.
using FitFn = std::function<size_t(std::string_view bytes, size_t capacity)>;

// The message of each pager kind (station bytes in and out).
std::string AlphanumericMessage(std::string_view account, std::string_view text, const FitFn& fit);
std::string NumericMessage(std::string_view account, std::string_view text, const FitFn& fit);

// The fourteen arguments of the paging library for the contact, each cut to its argument's limit;
// nothing for a contact that is no pager.
std::optional<PowerPageArgs> PageArguments(const PagerContact& contact, std::string_view text, const FitFn& fit);

// Calls the paging library with the arguments in buffers of its sizes. True when sent; otherwise
// *error holds its error text.
bool CallPowerPage(const PowerPageArgs& args, std::string* error);

// The lock wait from the setting (whole seconds, 1 to 86400); the default, with a warning in
// *warning, when it is malformed.
int PagerLockWaitMillis(const char* setting, std::string* warning);

// Runs the sender on the station: `args` are the options every program takes (ProgramOptions.h), then
// OFFSET and TEXT. Returns the exit status: --help prints the usage (0); a command line that is no
// page is a usage error on standard error (2) before anything is read or written; a data folder
// that is missing or cannot be used, or a page that did not go, is 1. `status` receives each status
// line.
int RunPager(std::vector<std::string> args, const std::function<void(std::string_view)>& status);

} // namespace korv::senders
