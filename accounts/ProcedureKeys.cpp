/*
 * Translates one-character procedure keys into the texts of the calls they stand for. Keys 0 to 5
 * go through FixedKey, the rest are positions in kResponsibleKeys, three to a user. The list of
 * offered keys leaves out those with nothing filled in, while ExpandProcedureKey gives a key's
 * text whether it is offered or not.
 */
#include "accounts/ProcedureKeys.h"

namespace korv {

namespace {

// User 1..10 and telephone 1..3 of a responsible's key; false for any other character.
bool ResponsibleOf(char key, int* user, int* phone) {
    // The position holds both numbers: 'A' is at index 4, so the user is 4 / 3 + 1 = 2 and the
    // telephone 4 % 3 + 1 = 2.
    const size_t i = kResponsibleKeys.find(key);
    if (key == 0 || i == std::string_view::npos)
        return false;
    *user = static_cast<int>(i / 3) + 1;
    *phone = static_cast<int>(i % 3) + 1;
    return true;
}

const ShortString<20>& Phone(const TUserEntry& u, int phone) {
    return phone == 1 ? u.UserPhone1 : phone == 2 ? u.UserPhone2 : u.UserPhone3;
}

const ShortString<15>& Title(const TUserEntry& u, int phone) {
    return phone == 1 ? u.PhoneTitle1 : phone == 2 ? u.PhoneTitle2 : u.PhoneTitle3;
}

// The action text of "0".."5" and whether that key is offered.
bool FixedKey(char key, const TProcedureKeySource& s, std::string* text) {
    const TLangueTable& t = s.texts;
    // The remainder wraps a partition number of kPartitionCount or more back to a valid index.
    const TPartitionBlock& part = s.client.Partitions[static_cast<size_t>(s.client.CurrentPartition % kPartitionCount)];
    // The text is set before the number is tested, because ExpandProcedureKey ignores the result
    // and needs the text even for an empty number.
    switch (key) {
    case '0':
        *text = t.TxtAccountPhoneNum.str();
        return !part.PartitionPhone1.empty();
    case '1':
        *text = t.TxtAccountPhoneNum2.str();
        return !part.PartitionPhone2.empty();
    case '2':
        *text = t.TxtPolice.str();
        return !s.city.PolicePhone1.empty();
    case '3':
        *text = t.TxtFireDept.str();
        return !s.city.FirePhone1.empty();
    case '4':
        *text = t.TxtEmergency.str();
        return !s.city.AmbulancePhone1.empty();
    case '5':
        *text = t.TxtSecurity3.str();
        return !s.client.SecurityPhone.empty();
    default:
        return false;
    }
}

} // namespace

std::vector<TProcedureKey> OfferedProcedureKeys(const TProcedureKeySource& source) {
    std::vector<TProcedureKey> keys;
    for (char k = '0'; k <= '5'; ++k) {
        std::string text;
        if (FixedKey(k, source, &text))
            keys.push_back({k, text, {}});
    }
    for (char k : kResponsibleKeys) {
        int user = 0, phone = 0;
        // The result needs no test: k comes from kResponsibleKeys itself, so the lookup succeeds
        // and user is at least 1.
        ResponsibleOf(k, &user, &phone);
        const TUserEntry& u = source.users[static_cast<size_t>(user - 1)];
        if (!Phone(u, phone).empty())
            keys.push_back({k, u.UserName.str(), Title(u, phone).str()});
    }
    return keys;
}

std::string AllowedProcedureKeys(const std::vector<TProcedureKey>& offered) {
    std::string keys;
    for (const TProcedureKey& k : offered)
        keys += k.key;
    return keys;
}

std::string ExpandProcedureKey(char key, const TProcedureKeySource& source) {
    std::string text;
    if (key >= '0' && key <= '5') {
        FixedKey(key, source, &text);
        return text;
    }
    int user = 0, phone = 0;
    // Without this return user would still be 0, and the index below would fall outside the table.
    if (!ResponsibleOf(key, &user, &phone))
        return {};
    const TUserEntry& u = source.users[static_cast<size_t>(user - 1)];
    return u.UserName.str() + " " + Title(u, phone).str();
}

} // namespace korv
