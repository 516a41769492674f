// A notice that quotes a file's bytes stays one line and cannot act on the terminal.
#include "platform/ControlBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace korv::platform {
namespace {

TEST(ControlBytes, EveryControlByteIsEscapedAndTheRestKept) {
    std::string all;
    for (int c = 0; c < 0x20; ++c)
        all += static_cast<char>(c);
    const std::string escaped = EscapeControlBytes(all + "\x7F" + "a\\b \xC3\xA9\xFF");
    std::string expected;
    static const char kHex[] = "0123456789ABCDEF";
    for (int c = 0; c < 0x20; ++c)
        expected += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
    EXPECT_EQ(escaped, expected + "\\x7F" + "a\\b \xC3\xA9\xFF");
    EXPECT_EQ(EscapeControlBytes("/KORV/CLIENT.MDC: damaged"), "/KORV/CLIENT.MDC: damaged");
}

} // namespace
} // namespace korv::platform
