/*
 * Translates between the pager sender's plain types and the store's records, locks and events.
 * InitPagerStore runs first, because it sets the code page from the configured language. After
 * that a page reads its contact, takes the lock, and stores its outcome as an event.
 */
#include "senders/PagerStore.h"

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "store/accounts/Clients.h"
#include "store/accounts/NoticeContacts.h"
#include "store/base/CodePage.h"
#include "store/base/DateTime.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/config/Config.h"
#include "store/events/EventDatabase.h"
#include "store/text/LangueTable.h"

#include <vector>

namespace korv::senders {

// The header repeats these store values so that its users need not include the store; a difference
// between the two stops the build.
static_assert(kPagerContactSize == kPagerRecordSize);
static_assert(kAlphanumericPager == kNoticeAlphaPager && kNumericPager == kNoticeNumericPager);
static_assert(kPagerEventTextCapacity == kEventTextCapacity);

namespace {

// The configured language from the working copy, else the company file, without making either.
uint8_t ConfiguredLanguage() {
    // The first file that opens and reads in full decides; if neither does, English is used.
    for (std::string_view name : {kWorkingConfigFile, kCompanyFile}) {
        TRecordFile f;
        if (OpenRecordFileRead(f, name, kCompanyConfigSize) != 0)
            continue;
        std::vector<uint8_t> record(kCompanyConfigSize);
        const bool read = f.ReadAt(0, record.data());
        CloseRecordFile(f);
        if (read) {
            TCompanyConfig config;
            DecodeCompanyConfig(record.data(), &config);
            return config.LanguageCode;
        }
    }
    return kLangueEnglish;
}

} // namespace

Status InitPagerStore() {
    // The name itself is dropped here: the read only proves that the computer has one.
    std::string name;
    if (Status s = ReadComputerName(&name); !s.ok())
        return s;
    InitCodePage(LangueCodePage(ConfiguredLanguage()));
    return Status::OK();
}

std::string ToStationText(std::string_view utf8) {
    return Utf8ToStation(utf8);
}

size_t FitStationText(std::string_view bytes, size_t capacity) {
    return StationFit(bytes, capacity);
}

bool ReadPagerContactAt(int32_t offset, PagerContact* contact) {
    TPagerRecord r;
    int32_t at = offset;
    const bool read = ReadPagerContact(r, at);
    *contact = PagerContact();
    // The contact was emptied before this test, so a failed read leaves nothing of an earlier one.
    if (!read)
        return false;
    contact->account = std::string(r.Account.view());
    contact->kind = r.Kind;
    contact->number = std::string(r.Number.view());
    contact->identifier = std::string(r.Identifier.view());
    contact->baud = std::string(r.Baud.view());
    contact->delay = std::string(r.Delay.view());
    // A blank record counts as no contact. One with an account but no kind is still returned, and
    // PageArguments then declines it.
    return !contact->account.empty() || contact->kind != kNoticeNone;
}

PagerLockTry TryTakePagerLock(std::string* holder) {
    TLockEntry entry;
    // The pager's key is the station's, whoever is logged in anywhere.
    switch (TakeLock(kGeneralLockFile, kLockKeyPager, TLockOwner::Station(), &entry)) {
    case LockTake::Taken:
        return PagerLockTry::Taken;
    case LockTake::Held:
        *holder = entry.computerName;
        return PagerLockTry::Held;
    // Reported as Held so that the caller keeps trying until its wait is over, as an entry may be
    // freed meanwhile; Failed ends the wait at once.
    case LockTake::TableFull:
        *holder = "a full lock table";
        return PagerLockTry::Held;
    case LockTake::Failed:
        break;
    }
    return PagerLockTry::Failed;
}

void ReleasePagerLock() {
    ReleaseLock(kGeneralLockFile, kLockKeyPager);
}

Status StorePagerEvent(std::string_view account, bool sent, std::string_view text) {
    TEventRecord event;
    ClearEvent(event);
    event.type = sent ? kEventNoProcedure : kEventPageNotSent;
    // The cut falls between characters, so the stored text may be a little shorter than the
    // capacity.
    event.text = text.substr(0, StationFit(text, kEventTextCapacity));
    event.priority = 0;
    ReadLocalDate(event.date);
    ReadLocalTime(event.time);
    event.clientRecord = FindClientRecord(account);
    int32_t number = -1;
    return AddEvent(event, number, account);
}

} // namespace korv::senders
