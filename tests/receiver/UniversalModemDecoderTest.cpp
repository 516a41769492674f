// Lines of model 17 "Universal" and the event lines they give, worked out by hand from the
// decoder's operations. Lines are shown without their CR.
#include "receiver/UniversalModemDecoder.h"

#include "platform/Clock.h"
#include "tests/receiver/ReceiverTestUtil.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

using Lines = std::vector<std::string>;

using UniversalTest = test::ClockedDataRoot<platform::LocalDateTime{2006, 12, 15, 10, 20, 30}>;

using test::ExpectFrames;

// A dialler header that puts " :" at `at`.
std::string Header(size_t at) {
    std::string h = "TRANSMETTEUR 01 APPEL 10H20";
    h.resize(at - 1, ' ');
    return h + " :";
}

TEST_F(UniversalTest, AccountLines) {
    ExpectFrames(17, {
                         {"12 1234 TEST@\r", {"01234 TEST"}},
                         {"1234 TEST@ tail\r", {"01234 TEST"}},
                         {"12 1234 TWO WORDS@\r", {}}, // the account must stand before the last blank
                         {"12 TEST@\r", {}},           // last blank at 3
                         {"123 TEST@\r", {}},          // last blank at 4
                         {"12 1234 @\r", {}},          // the blank is the last character
                         {"12 12X4 TEST@\r", {}},      // no number before the blank
                         {"12 12 4 TEST@\r", {}},      // a blank in the four characters
                         {"12345678@\r", {}},          // no blank at all
                     });
    TReceiverPortSetup prefix;
    prefix.Prefix = 'A';
    ExpectFrames(17, {{"12 1234 TEST@\r", {"A1234 TEST"}}}, prefix);
}

TEST_F(UniversalTest, DiallerMessages) {
    ExpectFrames(17, {
                         {Header(43) + "00001234  BATTERIE FAIBLE\r", {"000001234 B"}},
                         {Header(48) + "00001234  BATTERIE FAIBLE\r", {"000001234 B"}},
                         {Header(42) + "00001234  BATTERIE FAIBLE\r", {}},
                         {Header(49) + "00001234  BATTERIE FAIBLE\r", {}},
                         {Header(43) + "00001234  niveau huile\r", {"000001234 H"}},
                         {Header(43) + "00001234  temperature basse\r", {"000001234 T"}},
                         // The earlier keyword of the list wins over the earlier one in the text.
                         {Header(43) + "00001234  PANNE ET AIDE\r", {"000001234 A"}},
                         {Header(43) + "00001234  FONCTION\r", {"000001234 F"}},
                         // Accents fold before the search (0x82 is an e with an acute accent in the DOS code page).
                         {Header(43) + "00001234  pann\x82\r", {"000001234 P"}},
                         {Header(43) + "00001234  BONJOUR\r", {}},
                         // The keyword must come after the account and its two characters.
                         {Header(43) + "PANNE123  BONJOUR\r", {}},
                     });
}

} // namespace
} // namespace korv
