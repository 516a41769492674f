// One e-mail as the station builds it, and its header lines and body as they go on the wire.
//
// Texts (display names, subject, body lines) are bytes in the message's code page; they become
// UTF-8 here, with the charset declared: encoded words in headers, a text/plain part of charset
// UTF-8 for the body. Header values never carry CR, LF or other control bytes.
#pragma once

#include "admin/mail/MailAddress.h"
#include "store/base/CodePage.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korv::mail {

struct MailMessage {
    MailAddress from;
    std::vector<MailAddress> to;
    std::vector<MailAddress> cc;
    // Empty: the message has no subject.
    std::string subject;
    std::vector<std::string> bodyLines;
    // Files attached in this order, by path; each must be readable when the message is sent.
    std::vector<std::string> attachments;
    // Code page of the texts above: the station's when the message was made.
    int codePage = StationCodePage();
    // Set: the message's own Date (Unix milliseconds) and Message-ID (the part before "@"; the
    // domain is the sender's), the same each time it is sent, so that a copy sent again after a
    // kill is known as the same message. Unset (0, empty): the time of sending and a new one.
    int64_t dateMillis = 0;
    std::string messageIdLocal;
};

// A header value from code-page bytes: every run of control bytes (CR, LF, tab, ...) becomes one
// blank, so that no text can start a header of its own; blanks around the value are removed.
std::string CleanHeaderText(std::string_view bytes);

// A header value from UTF-8 text: kept as it is when it is plain printable ASCII, else RFC 2047
// encoded words ("=?UTF-8?B?...?="), each under 76 characters and cut between characters.
std::string EncodeHeaderText(std::string_view utf8);

// "name@example.com", or `"Display Name" <name@example.com>` / `=?UTF-8?B?...?= <name@...>`.
// REQUIRES: `a.address` is valid (IsValidMailAddress).
std::string FormatMailbox(const MailAddress& a, int codePage);

// The header lines of `m` (without line ends): Date (the message's own, else `nowMillis`, Unix time
// in milliseconds, written in UTC), Message-ID, From, To and Cc when any, Subject when not empty.
// REQUIRES: every address of `m` is valid and To or Cc has one.
std::vector<std::string> BuildMailHeaders(const MailMessage& m, int64_t nowMillis);

// The body as UTF-8, one CRLF after each line. A line break inside a line (CR, LF or CRLF) starts
// a new line, so the lines arrive as they were meant.
std::string BuildMailBody(const MailMessage& m);

} // namespace korv::mail
