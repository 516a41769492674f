/*
 * Converts between the text of dossier boxes and the values stored for them, and moves an account
 * between installer groups. Price text goes through one digit filter, so the length check and the
 * conversion agree on what counts. The integer boxes share one strict parser and fall back to the
 * stored value when it refuses the text. The installer functions change the client record in
 * memory but the group member lists at once, so an error can come back after part of the change is
 * done.
 */
#include "BillingTabs.h"

#include "store/accounts/Groups.h"
#include "store/base/DateTime.h"
#include "store/base/Money.h"
#include "store/base/SortedLists.h"

#include <charconv>

namespace korv::accounts {

namespace {

// The digits of a price box, leading zeros dropped: what is read as cents.
std::string PriceDigits(std::string_view typed) {
    // A zero is dropped only while nothing has been kept yet, so "0050" gives "50" and "1005"
    // stays whole. Signs, spaces and separators vanish, and "0.00" gives an empty string.
    std::string digits;
    for (char c : typed)
        if (c >= '0' && c <= '9' && !(digits.empty() && c == '0'))
            digits += c;
    return digits;
}

} // namespace

bool PriceBoxFits(std::string_view typed) {
    return PriceDigits(typed).size() <= kPriceBoxDigits;
}

Status FormatPriceCents(std::string_view typed, std::string* shown, double* value) {
    // The size is checked before any output is written. Fifteen digits also fit an int64_t, so the
    // conversion below cannot overflow.
    const std::string digits = PriceDigits(typed);
    if (digits.size() > kPriceBoxDigits)
        return Status::InvalidArgument("a price holds at most " + std::to_string(kPriceBoxDigits) + " digits");
    std::string text;
    if (digits.empty())
        text = "0.00";
    else if (digits.size() == 1)
        text = "0.0" + digits;
    else if (digits.size() == 2)
        text = "0." + digits;
    else
        text = digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
    int64_t cents = 0;
    // With no digits from_chars reports an error and leaves cents at 0, which matches the "0.00"
    // text.
    std::from_chars(digits.data(), digits.data() + digits.size(), cents);
    *value = CentsToAmount(cents);
    *shown = std::move(text);
    return Status::OK();
}

std::string PriceText(double amount) {
    return FormatAmount(amount);
}

namespace {

bool ParseInt(std::string_view text, int64_t* out) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    // The whole text must be consumed, so "12a" fails although from_chars reads 12 from it.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

} // namespace

uint8_t ParsePayments(std::string_view text, uint8_t stored) {
    int64_t v = 0;
    if (!ParseInt(text, &v))
        return stored;
    // A number outside 0..255 wraps instead of being refused: 300 is stored as 44.
    return static_cast<uint8_t>(static_cast<uint64_t>(v) & 0xFF);
}

int32_t ParseGlNumber(std::string_view text, int32_t stored) {
    if (text.empty())
        return -1;
    int64_t v = 0;
    if (!ParseInt(text, &v) || v < INT32_MIN || v > INT32_MAX)
        return stored;
    return static_cast<int32_t>(v);
}

std::string GlText(int32_t gl) {
    return gl >= 0 ? std::to_string(gl) : std::string();
}

std::vector<std::string> ServiceChoices(const TServiceLine& line, const TInvoiceItems& items) {
    // The line's own text takes position 0, so configured item k sits at position k, the numbering
    // ChosenServiceGl expects.
    std::vector<std::string> out{line.ServiceText.str()};
    for (const TInvoiceItem& item : items)
        out.push_back(item.Description.str());
    return out;
}

int32_t ChosenServiceGl(int k, const TInvoiceItems& items) {
    if (k < 1 || k > static_cast<int>(items.size()) || items[static_cast<size_t>(k - 1)].GlNumber < 0)
        return -2;
    return items[static_cast<size_t>(k - 1)].GlNumber;
}

bool ReadInstallerList(std::vector<TInstallerRecord>* installers) {
    installers->clear();
    // The record count is found by reading until a number is missing. Stopping below 32767 keeps
    // the int16_t counter from overflowing.
    for (int16_t n = 0; n < 32767; ++n) {
        TInstallerRecord r;
        r.InstallerNumber = n;
        ReadInstaller(r);
        if (r.InstallerNumber == kInstallerNotFound)
            return n > 0;
        installers->push_back(r);
    }
    return true;
}

Status ChooseInstaller(TClientRecord& client, int16_t chosen, TInstallerRecord* current) {
    const std::string account = client.Account.str();
    // Leaving the old group comes first: if that fails, the client's installer and *current are
    // still the old ones. A failed join below is different, as both already name the new
    // installer.
    if (!current->InstallerGroup.empty())
        if (Status s = RemoveClientFromGroup(current->InstallerGroup.view(), &client.GroupSlots, account); !s.ok())
            return s;
    client.ClientInstaller = chosen;
    TInstallerRecord next;
    next.InstallerNumber = chosen;
    ReadInstaller(next);
    *current = next;
    if (!next.InstallerGroup.empty() && !AddClientToGroup(next.InstallerGroup.view(), &client.GroupSlots, account))
        return Status::IOError("account " + account + " could not join group " + next.InstallerGroup.str());
    return Status::OK();
}

Status TakeInstallerAccount(TClientRecord& client, const Session& login) {
    // A login whose installer is missing stands for nobody: nothing is taken in its name.
    if (login.installerLogin < 0)
        return Status::OK();
    client.ClientInstaller = login.installerLogin;
    ReadLocalDate(client.InstallationDate);
    client.GroupSlots.SetSlot(0, login.groupFilter);
    const std::string account = client.Account.str();
    Status s;
    for (const std::string& group : {login.groupFilter, "_" + std::to_string(client.InstallationDate.month)}) {
        const std::string file = GroupFileName(group, ".GRP");
        if (group.empty() || file.empty())
            continue;
        // A failure on the first list does not stop the second from being tried; the first error
        // is the one returned.
        if (Status listed = SortedListInsert(file, account); !listed.ok() && s.ok())
            s = listed;
    }
    return s;
}

} // namespace korv::accounts
