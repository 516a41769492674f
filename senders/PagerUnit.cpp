#include "senders/PagerUnit.h"

#include "platform/KillPoints.h"
#include "platform/ProgramOptions.h"
#include "platform/Services.h"
#include "platform/TerminationSignals.h"
#include "receiver/notices/NoticeOutbox.h"
#include "senders/powerpage/PowerPage.h"
#include "store/base/LockFiles.h"
#include "store/base/RestoreMark.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace korv::senders {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The argument buffers of the paging library call, zero-filled, and the limits of the texts copied.
constexpr std::array<size_t, 10> kBufferSizes = {11, 11, 41, 41, 31, 31, 11, 501, 21, 101};
constexpr std::array<size_t, 10> kTextLimits = {10, 10, 40, 40, 30, 30, 10, 500, 20, 100};

std::string Cut(std::string_view text, size_t limit) {
    return std::string(text.substr(0, limit));
}

// Takes the page lock, pausing between tries, for at most `waitMs`.
PagerLockTry TakeLockWithin(int waitMs, std::string* holder) {
    const auto until = SteadyClock::now() + std::chrono::milliseconds(waitMs);
    auto pause = std::chrono::milliseconds(10);
    for (;;) {
        const PagerLockTry t = TryTakePagerLock(holder);
        if (t != PagerLockTry::Held || SteadyClock::now() >= until || platform::TerminationAsked())
            return t;
        std::this_thread::sleep_for(std::min<SteadyClock::duration>(pause, until - SteadyClock::now()));
        pause = std::min(pause * 2, std::chrono::milliseconds(250));
    }
}

// Releases the page lock however the page ends.
class PagerLockHold {
public:
    PagerLockHold() = default;
    ~PagerLockHold() {
        if (held_)
            ReleasePagerLock();
    }
    PagerLockHold(const PagerLockHold&) = delete;
    PagerLockHold& operator=(const PagerLockHold&) = delete;
    void Held() { held_ = true; }

private:
    bool held_ = false;
};

} // namespace

Status ParsePagerArguments(const std::vector<std::string>& args, PagerArguments* out) {
    if (args.empty() || args.size() > 2)
        return Status::InvalidArgument("usage: kvpager OFFSET TEXT (the contact's byte offset in PAGER.DAT, the text "
                                       "with \"_\" for blanks)");
    const std::string& offset = args[0];
    int64_t v = 0;
    bool ok = !offset.empty() && offset.size() <= 10;
    // Past the length check nothing is multiplied: a long text would overflow.
    for (size_t i = 0; ok && i < offset.size(); ++i) {
        const char c = offset[i];
        ok = c >= '0' && c <= '9';
        v = v * 10 + (c - '0');
    }
    if (!ok || v > INT32_MAX)
        return Status::InvalidArgument("the contact offset '" + offset + "' is not a whole number");
    if (v % kPagerContactSize != 0)
        return Status::InvalidArgument("the contact offset " + offset + " is not a multiple of " +
                                       std::to_string(kPagerContactSize));
    out->offset = static_cast<int32_t>(v);
    out->text = args.size() > 1 ? args[1] : std::string();
    return Status::OK();
}

std::string AlphanumericMessage(std::string_view account, std::string_view text, const FitFn& fit) {
    std::string message = std::string(account) + " " + std::string(text);
    message.resize(fit(message, kPagerTextLimit));
    for (char& c : message)
        if (c == '_')
            c = ' ';
    return message;
}

std::string NumericMessage(std::string_view account, std::string_view text, const FitFn& fit) {
    std::string message = std::string(account) + "*";
    for (char c : text)
        if (c >= '0' && c <= '9')
            message.push_back(c);
    message.resize(fit(message, kPagerTextLimit));
    return message;
}

std::optional<PowerPageArgs> PageArguments(const PagerContact& c, std::string_view text, const FitFn& fit) {
    if (c.kind == kAlphanumericPager)
        return PowerPageArgs{"TAPI",
                             Cut(c.baud, 10),
                             "",
                             "",
                             Cut(c.number, 30),
                             Cut(c.identifier, 30),
                             "500",
                             Cut(AlphanumericMessage(c.account, text, fit), 500),
                             "",
                             "",
                             "",
                             "",
                             "",
                             "Y"};
    if (c.kind == kNumericPager)
        return PowerPageArgs{"TAPI",
                             "B2400",
                             "",
                             "",
                             "#",
                             Cut(c.number, 30),
                             Cut(c.delay, 10),
                             Cut(NumericMessage(c.account, text, fit), 500),
                             "",
                             "",
                             "#",
                             "#",
                             "#",
                             "Y#"};
    return std::nullopt;
}

bool CallPowerPage(const PowerPageArgs& args, std::string* error) {
    std::array<std::array<char, 501>, 10> buffers{};
    for (size_t i = 0; i < buffers.size(); ++i) {
        const std::string& text = args[i];
        std::memcpy(buffers[i].data(), text.data(), std::min(text.size(), kTextLimits[i]));
    }
    const int32_t result =
        PowerPage(buffers[0].data(), buffers[1].data(), buffers[2].data(), buffers[3].data(), buffers[4].data(),
                  buffers[5].data(), buffers[6].data(), buffers[7].data(), buffers[8].data(), buffers[9].data(),
                  args[10].c_str(), args[11].c_str(), args[12].c_str(), args[13].c_str());
    if (result == 0)
        return true;
    const char* text = buffers[9].data();
    error->assign(text, strnlen(text, kBufferSizes[9]));
    return false;
}

int PagerLockWaitMillis(const char* setting, std::string* warning) {
    if (!setting || !*setting)
        return kPagerLockWaitSeconds * 1000;
    const std::string_view s = setting;
    int64_t v = 0;
    bool ok = s.size() <= 5;
    for (size_t i = 0; ok && i < s.size(); ++i) {
        ok = s[i] >= '0' && s[i] <= '9';
        v = v * 10 + (s[i] - '0');
    }
    if (!ok || v < 1 || v > 86400) {
        *warning = std::string(kPagerLockWaitSetting) + " '" + std::string(s) + "' is not 1 to 86400 seconds; " +
                   std::to_string(kPagerLockWaitSeconds) + " it is";
        return kPagerLockWaitSeconds * 1000;
    }
    return static_cast<int>(v * 1000);
}

int RunPager(std::vector<std::string> args, const std::function<void(std::string_view)>& status) {
    const std::string help =
        std::string("usage: kvpager ") + platform::kProgramOptionsUsage +
        " [--] OFFSET TEXT\n"
        "\n"
        "Sends TEXT (with _ for blanks) as one page to the notice contact at byte OFFSET of the data\n"
        "folder's PAGER.DAT, through the paging back end of KORV_PAGER_BACKEND, and stores the outcome as\n"
        "an event of the contact's account. Exit status 0 when the page went.\n"
        "\n" +
        std::string(platform::kProgramOptionsHelp);
    // Options stand before the offset: the text is taken as it is, whatever it starts with.
    const std::vector<std::string> values = platform::TakeValues(args);
    if (platform::AnyAsksForHelp(args))
        return platform::PrintHelp(help);
    if (const std::string unknown = platform::UnknownOption(args); !unknown.empty())
        return platform::UsageError("kvpager", "unknown option " + unknown, help);
    platform::ProgramOptions options;
    PagerArguments a;
    if (Status s = platform::TakeProgramOptions(args, &options); !s.ok())
        return platform::UsageError("kvpager", s.message(), help);
    args.insert(args.end(), values.begin(), values.end());
    if (Status s = ParsePagerArguments(args, &a); !s.ok())
        return platform::UsageError("kvpager", s.message(), help);
    platform::SystemClock clock;
    if (Status s = platform::ApplyProgramOptions(options, &clock); !s.ok())
        return platform::UsageError("kvpager", s.message(), help);
    // Nothing is made where the data folder should be: no contact can be read nor outcome stored.
    if (Status s = platform::CheckDataFolder(); !s.ok()) {
        status(s.message());
        return 1;
    }
    // A data folder that a restore left half done is a mix of two stations: no outcome is stored in it.
    if (RestoreUnfinished()) {
        status(RestoreUnfinishedText());
        return 1;
    }
    if (Status s = InitPagerStore(); !s.ok()) {
        status(s.message());
        return 1;
    }
    platform::StderrPrompter prompter;
    platform::StderrWaitReporter waits;
    platform::ProgramNoticeSink notices("kvpager");
    const platform::Services services{&clock, &prompter, &waits, &notices};
    platform::ServicesScope servicesScope(services);
    // Held before the page lock is taken: the other stations free it once this sender stops.
    platform::PresenceHold presence;
    if (Status s = HoldStationPresence(&presence); !s.ok()) {
        // A presence file that cannot be opened was said as the file problem it is.
        if (!notices.fileProblemSaid())
            status("this computer's presence cannot be held: " + s.message());
        return 1;
    }
    // Started for a page of the receiver program's outbox: it holds that page there while it pages
    // and settles it once the page went; a second sender for the page ends here. Killed before, it
    // leaves the page to the receiver program, which starts it again.
    OutboxPageClaim claim;
    platform::KillPoint("pager.started");
    if (const char* entry = std::getenv(kNoticeEntryVariable); entry != nullptr && *entry != '\0') {
        bool mine = false;
        if (Status s = claim.Take(entry, &mine); !s.ok()) {
            status(s.message());
            return 1;
        }
        if (!mine) {
            status("the page is settled in the notice outbox already: not sent again");
            return 0;
        }
        platform::KillPoint("pager.entry-taken");
    }
    std::string warning;
    const int lockWaitMs = PagerLockWaitMillis(std::getenv(kPagerLockWaitSetting), &warning);
    if (!warning.empty())
        status(warning);

    std::string text = ToStationText(a.text);
    text.resize(FitStationText(text, kPagerTextLimit));
    PagerContact contact;
    const bool found = ReadPagerContactAt(a.offset, &contact);

    bool sent = false;
    std::string error;
    PagerLockHold hold;
    std::string holder;
    const std::optional<PowerPageArgs> call = PageArguments(contact, text, FitStationText);
    // No contact, or one that is no pager: the event says "Pager: " alone; why is said here.
    if (!found) {
        status("no contact at offset " + std::to_string(a.offset) + " of PAGER.DAT");
    } else if (!call) {
        status("the contact at offset " + std::to_string(a.offset) + " is no pager");
    } else if (platform::TerminationAsked()) {
        error = kPagerStoppedText;
    } else {
        switch (TakeLockWithin(lockWaitMs, &holder)) {
        case PagerLockTry::Taken:
            hold.Held();
            if (!platform::TerminationAsked())
                sent = CallPowerPage(*call, &error);
            break;
        case PagerLockTry::Held:
            error = "PagerLock held by " + holder + " for " + std::to_string(lockWaitMs / 1000) + " s";
            break;
        case PagerLockTry::Failed:
            error = "PagerLock could not be taken";
            break;
        }
    }

    // Stopped (SIGTERM) before the page went: it is told as not sent, and the key goes below.
    if (!sent && platform::TerminationAsked())
        error = kPagerStoppedText;
    // Settled as soon as its outcome is known, before that is stored: a page that went is not sent
    // again whatever becomes of this sender now.
    if (Status s = claim.Settle(); !s.ok())
        status("the page is not settled in the notice outbox (it may go again): " + s.message());
    platform::KillPoint("pager.settled");
    const std::string eventText = sent ? std::string(kPageSentText) : kPageFailedPrefix + error;
    if (sent)
        status("page sent for account " + contact.account);
    else if (!error.empty())
        status(eventText);
    if (Status s = StorePagerEvent(contact.account, sent, eventText); !s.ok()) {
        status("the event could not be stored: " + s.message());
        return 1;
    }
    return sent ? 0 : 1;
}

} // namespace korv::senders
