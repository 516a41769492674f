// Addresses, header values and bodies as the mail sender writes them, without a server.
#include "admin/mail/MailMessage.h"
#include "admin/mail/MailAddress.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

namespace korv::mail {
namespace {

// Validity is a yes or no on the text as it stands: nothing is trimmed or repaired first. An
// address goes into SMTP commands between angle brackets, so a space, a bracket or a line break
// inside it has to fail the whole address, or the rest could be read as a further command.
TEST(MailAddress, OnlyPlainAddressesAreValid) {
    struct Case {
        const char* address;
        bool valid;
    };
    // A host name needs no dot ("root@localhost" passes), but empty labels, a leading hyphen and a
    // trailing dot fail. A bracketed host must be four numbers in range: 300 is too large for one,
    // and "1.2.3" has only three parts.
    const Case cases[] = {
        {"alarm@example.com", true},
        {"first.last+tag@sub.example.co.uk", true},
        {"o'neil_{x}@example-1.com", true},
        {"root@localhost", true},
        {"ops@[192.168.1.20]", true},
        {"", false},
        {"@.", false},
        {"no-at-sign.example.com", false},
        {"a@", false},
        {"@example.com", false},
        {".dot@example.com", false},
        {"dot.@example.com", false},
        {"two..dots@example.com", false},
        {"a@example..com", false},
        {"a@-example.com", false},
        {"a@example.com.", false},
        {"a b@example.com", false},
        {"<a@example.com>", false},
        {"\"quoted\"@example.com", false},
        {"a@b@example.com", false},
        {"a@example.com\r\nRCPT TO:<evil@example.net>", false},
        {"a@example.com>\r\nDATA", false},
        {"caf\xE9@example.com", false},
        {"a@[300.1.1.1]", false},
        {"a@[1.2.3]", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidMailAddress(c.address), c.valid) << c.address;
    // The part before the @ may hold 64 characters, the limit SMTP sets; these two lines pin both
    // sides of it.
    EXPECT_TRUE(IsValidMailAddress(std::string(64, 'a') + "@example.com"));
    EXPECT_FALSE(IsValidMailAddress(std::string(65, 'a') + "@example.com"));
}

// Parsing only splits and unquotes, it does not judge: "@." comes out as an entry although
// IsValidMailAddress refuses it, so callers have to check each address afterwards. Empty pieces
// between commas are dropped. The name may stand before the angle brackets or in parentheses after
// the address.
TEST(MailAddress, AddressLinesSplitAtCommasOutsideQuotes) {
    struct Case {
        const char* text;
        std::vector<MailAddress> expected;
    };
    const Case cases[] = {
        {"a@example.com, b@example.com", {{"a@example.com", ""}, {"b@example.com", ""}}},
        {"\"Doe, John\" <john@example.com>", {{"john@example.com", "Doe, John"}}},
        {"Night Desk <desk@example.com>,ops@example.com (Operations)",
         {{"desk@example.com", "Night Desk"}, {"ops@example.com", "Operations"}}},
        {" , a@example.com ,, ", {{"a@example.com", ""}}},
        {"\"Say \\\"hi\\\", now\" <h@example.com>", {{"h@example.com", "Say \"hi\", now"}}},
        {"", {}},
        {"@.", {{"@.", ""}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseAddressList(c.text), c.expected) << c.text;
}

TEST(MailHeaders, ControlBytesNeverReachAHeader) {
    struct Case {
        std::string in;
        std::string out;
    };
    // A run of control bytes becomes one space, and both ends are trimmed. The third case is built
    // with an explicit length of 12 because it holds a NUL, at which a plain literal would end.
    // The byte E9 stays untouched: cleaning does not convert the code page.
    const Case cases[] = {
        {"Alarm\r\nBcc: evil@example.com", "Alarm Bcc: evil@example.com"},
        {"A\rB\nC", "A B C"},
        {std::string("\tZone\x01\x02\x7F"
                     "3\x00x ",
                     12),
         "Zone 3 x"},
        {"  Entr\xE9"
         "e  ",
         "Entr\xE9"
         "e"},
        {"\r\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CleanHeaderText(c.in), c.out) << c.in;
}

// Decodes a header of encoded words back to UTF-8, checking their form on the way.
std::string DecodeWords(const std::string& header) {
    std::string out;
    size_t pos = 0;
    while (pos < header.size()) {
        // Words are separated by one space, which is skipped and not added to the text: a mail
        // reader ignores white space between neighbouring encoded words, so a real space has to be
        // inside a word.
        const size_t end = header.find(' ', pos) == std::string::npos ? header.size() : header.find(' ', pos);
        const std::string word = header.substr(pos, end - pos);
        EXPECT_LE(word.size(), 75u) << word;
        EXPECT_EQ(word.rfind("=?UTF-8?B?", 0), 0u) << word;
        EXPECT_EQ(word.substr(word.size() - 2), "?=") << word;
        // The prefix "=?UTF-8?B?" takes 10 characters and the closing "?=" takes 2, hence start 10
        // and length less 12.
        const QByteArray raw = QByteArray::fromBase64(QByteArray::fromStdString(word.substr(10, word.size() - 12)));
        // Every word holds whole characters: it decodes on its own.
        EXPECT_TRUE(QString::fromUtf8(raw).toUtf8() == raw) << word;
        out += raw.toStdString();
        pos = end + 1;
    }
    return out;
}

TEST(MailHeaders, TextsOutsidePlainAsciiBecomeEncodedWords) {
    EXPECT_EQ(EncodeHeaderText("Alarm zone 3"), "Alarm zone 3");
    // The second text is plain ASCII but looks like an encoded word, so it must be encoded or a
    // reader would try to decode it. The third is 20 characters of 3 bytes each: 60 bytes give 80
    // Base64 characters, more than the 63 that fit in a word of 75, so it must be split between
    // characters.
    for (const std::string& text : {std::string("Alarme d\u00E9clench\u00E9e"), std::string("=?not a word?="),
                                    std::string("\u8B66\u5831\u8B66\u5831\u8B66\u5831\u8B66\u5831\u8B66\u5831"
                                                "\u8B66\u5831\u8B66\u5831\u8B66\u5831\u8B66\u5831\u8B66\u5831"),
                                    std::string(100, 'x') + "\u00E9"}) {
        const std::string encoded = EncodeHeaderText(text);
        EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(DecodeWords(encoded), text);
    }
}

TEST(MailHeaders, HeadersOfAMessage) {
    MailMessage m;
    m.codePage = 1252;
    m.from = {"station@example.com", "Centrale Montr\xE9"
                                     "al"};
    // The middle entry has a blank address, so it is left out of the To line together with its
    // name.
    m.to = {{"a@example.com", ""}, {" ", "skipped"}, {"b@example.com", "Night \"Desk\""}};
    m.cc = {{"station@example.com", ""}};
    m.subject = "Alarm\r\nBcc: evil@example.com";
    // The time is in milliseconds since 1970 and is written in UTC. It also starts the message id,
    // which ends in the sender's domain.
    const std::vector<std::string> h = BuildMailHeaders(m, 1142003045000);
    ASSERT_EQ(h.size(), 6u);
    EXPECT_EQ(h[0], "Date: Fri, 10 Mar 2006 15:04:05 +0000");
    EXPECT_EQ(h[1].rfind("Message-ID: <1142003045000.", 0), 0u) << h[1];
    // "@example.com>" is 13 characters long.
    EXPECT_EQ(h[1].substr(h[1].size() - 13), "@example.com>");
    // The name is held in code page 1252 and is converted to UTF-8 before it is encoded; only the
    // name is encoded, never the address beside it.
    EXPECT_EQ(h[2], "From: " + EncodeHeaderText("Centrale Montr\u00E9al") + " <station@example.com>");
    EXPECT_EQ(h[3], "To: a@example.com, \"Night \\\"Desk\\\"\" <b@example.com>");
    EXPECT_EQ(h[4], "Cc: station@example.com");
    EXPECT_EQ(h[5], "Subject: Alarm Bcc: evil@example.com");
    for (const std::string& line : h)
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;

    // No subject and no copy: no such headers, never an empty or stale one.
    m.subject.clear();
    m.cc.clear();
    for (const std::string& line : BuildMailHeaders(m, 0)) {
        EXPECT_NE(line.rfind("Subject:", 0), 0u);
        EXPECT_NE(line.rfind("Cc:", 0), 0u);
    }
    // Same message, same time: the part of the id after the time has to differ by itself, since
    // two mails can be built within one millisecond.
    EXPECT_NE(BuildMailHeaders(m, 0)[1], BuildMailHeaders(m, 0)[1]) << "message ids repeat";
}

TEST(MailBody, LinesBecomeUtf8LinesEndingInCrLf) {
    MailMessage m;
    m.codePage = 1252;
    m.bodyLines = {"",
                   "Entr\xE9"
                   "e c\xF4t\xE9 cour",
                   "one\r\ntwo\nthree\rfour", ".", "tab\there"};
    // CRLF, a lone LF and a lone CR inside an entry each start a new line, so three entries' worth
    // of text can come from one. The empty first entry still gives its own line end, and the lone
    // dot is not doubled at this stage.
    EXPECT_EQ(BuildMailBody(m),
              "\r\nEntr\u00E9e c\u00F4t\u00E9 cour\r\none\r\ntwo\r\nthree\r\nfour\r\n.\r\ntab\there\r\n");
    m.bodyLines.clear();
    EXPECT_EQ(BuildMailBody(m), "");
}

} // namespace
} // namespace korv::mail
