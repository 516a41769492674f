// The installation and billing tabs of the account dossier without widgets: the price boxes' cents
// rule, the payments and ledger boxes, the service rows, and the installer choice that moves the
// account between installer groups at once.
#pragma once

#include "platform/Status.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Installers.h"
#include "store/config/InvoiceItems.h"
#include "store/config/Session.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korv::accounts {

// Digits a price or raise box holds (leading zeros aside): a double keeps 15 to the cent.
inline constexpr size_t kPriceBoxDigits = 15;

// A price or raise box when it is left: only its digits count, leading zeros dropped, read as cents
// ("" -> "0.00", "5" -> "0.05", "12345" -> "123.45", "12,5 $" -> "1.25"); *shown receives the
// text and *value the amount. More than kPriceBoxDigits digits do not fit: InvalidArgument, and
// neither output is touched.
[[nodiscard]] Status FormatPriceCents(std::string_view typed, std::string* shown, double* value);

// False when the text holds more digits than a price box keeps (its validator refuses the key).
bool PriceBoxFits(std::string_view typed);

// The price and raise boxes' text of a stored amount: two decimals, at least "0.00".
std::string PriceText(double amount);

// The payments box: its integer, else the stored number; the low 8 bits are kept.
uint8_t ParsePayments(std::string_view text, uint8_t stored);

// A ledger box: empty gives -1; otherwise its integer, else the stored account.
int32_t ParseGlNumber(std::string_view text, int32_t stored);
// What a ledger box shows: the account when 0 or more, else nothing.
std::string GlText(int32_t gl);

// The choices of a service row's combo box: the line's own text, then the ten configured items.
std::vector<std::string> ServiceChoices(const TServiceLine& line, const TInvoiceItems& items);
// Choosing item k (1..10, a configured item) whose ledger number is 0 or more gives that number;
// otherwise the line keeps its own (-2 stands for "unchanged").
int32_t ChosenServiceGl(int k, const TInvoiceItems& items);

// The installers of INSTAL.MDC in file order (the item index is the record number). False when the
// file cannot be opened (the caller keeps what it shows).
bool ReadInstallerList(std::vector<TInstallerRecord>* installers);

// The installer choice: the account leaves the group of `current` (slot emptied, removed from the
// member list), takes installer `chosen`, and joins that installer's group at once. *current
// becomes the chosen installer. The record itself is saved later with the dossier.
[[nodiscard]] Status ChooseInstaller(TClientRecord& client, int16_t chosen, TInstallerRecord* current);

// An installer login adding an account: the account's installer becomes the login's installer and
// its installation date today, and the account joins at once the member list of the login's group
// (group slot 1) and the list "_<month>.GRP" of the date's month. Nothing happens for another login,
// nor for one whose installer does not exist.
// The record itself is saved later with the dossier.
[[nodiscard]] Status TakeInstallerAccount(TClientRecord& client, const Session& login);

} // namespace korv::accounts
