// The typed account-number rule and the number of a new account.
#include "accounts/AccountNumbers.h"
#include "tests/accounts/AccountFixture.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

// Pins down how an account number is read, advanced and made unique. Typed text is tried as a
// decimal number first and as hexadecimal second, and what fits neither is refused. The search for
// a free number is then run against five stored accounts, with and without the automatic step and
// with hexadecimal numbers allowed or passed over. The search only proposes a number, so the
// client count must be the same at the end.
TEST(TypedAccountRule, DecimalFirstThenHexadecimalElseRefused) {
    struct Case {
        const char* typed;
        const char* stored; // nullptr: refused
    };
    // Leading spaces are accepted by the decimal reading alone: "  42" gives 42 but " a1" is
    // refused. Leading zeros do not count towards the length, so "00000000ff" is stored as FF.
    const Case cases[] = {
        {"0123", "123"},
        {"123", "123"},
        {"  42", "42"},
        {"0", "0"},
        {"000", "0"},
        {"2147483647", "2147483647"},
        {"ab", "AB"},
        {"0a1", "A1"},
        {"FFFFFFFF", "FFFFFFFF"},
        {"00000000ff", "FF"},
        {"2147483648", nullptr}, // past a signed 32-bit decimal, and ten hexadecimal digits
        {"-5", nullptr},
        {"+5", nullptr},
        {"", nullptr},
        {"12G", nullptr},
        {"9999999999", nullptr},
        {"123456789A", nullptr},
        {"1 2", nullptr},
        {"12 ", nullptr},
        {" a1", nullptr},
    };
    for (const Case& c : cases) {
        const auto stored = ApplyTypedAccountRule(c.typed);
        if (c.stored == nullptr) {
            EXPECT_FALSE(stored.has_value()) << "'" << c.typed << "' gave " << stored.value_or("");
        } else {
            EXPECT_EQ(stored.value_or("(refused)"), c.stored) << "'" << c.typed << "'";
        }
    }
}

TEST(TypedAccountRule, NextNumberMadeOfDecimalDigits) {
    // The digits before the first letter go up by one and the remaining places become zeros: 19A
    // gives 20 and one zero, 200; 99A gives 100 and one zero, 1000. With no digit in front, F
    // counts from nothing to 1 and gives 10. A number without letters stays as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"9F", "100"}, {"19A", "200"}, {"A0", "100"}, {"99A", "1000"}, {"123", "123"}, {"1B2", "200"}, {"F", "10"},
    };
    for (const auto& [from, to] : cases)
        EXPECT_EQ(NextDecimalDigitsNumber(from), to) << from;
}

class NewAccountNumberTest : public test::AccountFixture {
protected:
    // The record starts with a name in it, so the check on ClientName shows that the record is
    // emptied even when the number is refused.
    std::string Make(std::string_view start, bool automatic, bool hexadecimal, bool* unique) {
        TClientRecord r;
        r.ClientName = "left over";
        r.Account = start;
        *unique = MakeUniqueAccountNumber(r, automatic, hexadecimal);
        EXPECT_TRUE(r.ClientName.empty());
        EXPECT_EQ(r.LoadedFlag, 1);
        return r.Account.str();
    }
};

TEST_F(NewAccountNumberTest, ExistingNumbersAndTheAutomaticSearch) {
    for (const char* n : {"9", "100", "101", "A1", "FFFFFFFFFF"}) {
        TClientRecord r = Account(n, "Existing");
        ASSERT_GE(Save(r), 0);
    }
    struct Case {
        const char* start;
        bool automatic, hexadecimal;
        const char* number;
        bool unique;
    };
    const Case cases[] = {
        {"100", false, false, "100", false}, // exists, no search: refused
        {"102", false, false, "102", true},
        {"100", true, false, "102", true}, // 100 and 101 exist
        {"9", true, false, "10", true},    // A..F passed over
        {"9", true, true, "A", true},
        {"9F", true, false, "102", true}, // A0..FF passed over, then 100 and 101 exist
        {"A0", true, true, "A0", true},
        {"A1", true, true, "A2", true},
        {"FFFFFFFFFF", true, true, "", false}, // taken, and the next number needs 11 digits
    };
    for (const Case& c : cases) {
        bool unique = false;
        std::string n = Make(c.start, c.automatic, c.hexadecimal, &unique);
        EXPECT_EQ(unique, c.unique) << c.start;
        // After a failed automatic search the number left in the record is not compared, so the
        // empty string in the last case is only a filler.
        if (c.unique || !c.automatic) {
            EXPECT_EQ(n, c.number) << c.start;
        }
    }
    // Nothing was written.
    EXPECT_EQ(CountClients(), 5);
}

} // namespace
} // namespace korv
