// Installers: the firms that install and service the alarm systems. An account refers to its
// installer by record number (ClientInstaller; -1 = none). An installer may also log in as an
// operator: an operator name holding "<n>" is installer n's login, which sees only the accounts of
// that installer's group.
//
// TInstallerRecord (150 bytes), the records of \KORV\INSTAL.MDC (str[n] = length byte + n bytes):
//   off  size  type      field
//   0    2     i16       InstallerNumber  the record's own number; -1 = no installer; -2 = not found
//   2    41    str[40]   InstallerName
//   43   21    str[20]   InstallerPhone1
//   64   21    str[20]   InstallerPhone2
//   85   26    str[25]   Reserved85       empty in a cleared record
//   111  21    str[20]   InstallerPager
//   132  9     str[8]    InstallerGroup   the group whose accounts the installer's login may see
//   141  1     u8        Reserved141      3 in a cleared record
//   142  8     bytes     Reserved142      kept as held (zero in a new record)
#pragma once

#include "platform/Status.h"
#include "store/accounts/Groups.h"
#include "store/base/ShortString.h"
#include "store/config/Session.h"

#include <array>
#include <cstdint>

namespace korv {

inline constexpr int kInstallerRecordSize = 150;
inline constexpr char kInstallerFile[] = "\\KORV\\INSTAL.MDC";

struct TInstallerRecord {
    int16_t InstallerNumber = kNoInstaller;
    ShortString<40> InstallerName;
    ShortString<20> InstallerPhone1;
    ShortString<20> InstallerPhone2;
    ShortString<25> Reserved85;
    ShortString<20> InstallerPager;
    ShortString<8> InstallerGroup;
    uint8_t Reserved141 = 3;
    std::array<uint8_t, 8> Reserved142{};

    bool operator==(const TInstallerRecord&) const = default;
};

namespace codec {

void EncodeInstallerRecord(const TInstallerRecord& r, uint8_t* out);
TInstallerRecord DecodeInstallerRecord(const uint8_t* in);

} // namespace codec

// Number -1, all texts empty, the byte at 141 set to 3 (the bytes at 142 stay).
void ClearInstaller(TInstallerRecord& installer);

// Reads the installer whose number stands in InstallerNumber. Number -1: the record is cleared.
// Otherwise, when INSTAL.MDC cannot be opened or the number is not a record of it: the record is
// cleared, then gets number -2 and an empty name. Otherwise the record is read (the number as the
// file holds it).
void ReadInstaller(TInstallerRecord& installer);

// Opens INSTAL.MDC for update (created when missing, and the record then goes to position 0) and
// writes the record at its own number; with `erase`, a cleared record (number -1) is written in
// that place instead. A negative number is refused.
[[nodiscard]] Status WriteInstaller(const TInstallerRecord& installer, bool erase);

// Adds a new installer at the end of INSTAL.MDC (created when missing). Its number is the record
// count taken while the file is held for update, so two stations adding at once never write the
// same record; the record is written with that number, which *number receives. Refused when the
// file already holds as many installers as a number can name.
[[nodiscard]] Status AppendInstaller(const TInstallerRecord& installer, int16_t* number = nullptr);

// Run after every successful login, once session.op holds the operator: the group filter becomes
// empty and the installer scope kNoInstaller; when the operator's name holds "<", a decimal integer
// and ">", that installer is read, its group becomes the filter, its number (kInstallerNotFound when
// there is none) the installer scope, and the five characters from the "<" on are deleted from the
// operator's name in the session.
void ApplyInstallerLogin(Session& session);

// Whether the session may see an account with these group slots as far as the installer login
// goes: always for an operator who is no installer; for an installer login, only when its
// installer has a group and a slot holds it. An installer login whose installer is missing or has
// no group sees no account.
bool AccountVisibleToInstaller(const Session& session, const TGroupSlots& slots);

} // namespace korv
