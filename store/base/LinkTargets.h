// Links in the station's texts (the alarm screen's procedure rows and note lines, the dossier's
// fields): what may be opened outside the program. Only http, https and mailto addresses and existing documents that
// are no programs are opened; anything else that looks like a link is shown and never run. A telephone number written
// with dots (514.555.1234) is a number, not a link.
#pragma once

#include <string>
#include <string_view>

namespace korv {

enum class TLinkKind {
    NotALink, // no "//", ":" or "." in it, or a telephone number
    Url,      // http, https or mailto: target is the address
    Document, // an existing document: target is its absolute path
    Refused,  // looks like a link but may not be opened (another scheme, a program, a missing file)
};

struct TLink {
    TLinkKind kind = TLinkKind::NotALink;
    std::string target; // UTF-8
};

// The system's own test: the text holds "//", ":" or ".".
bool LooksLikeLink(std::string_view text);

// A telephone number: at least one digit, and nothing but digits, blanks and "-.()+/,*#" and the
// dial letters "P", "T", "W".
bool LooksLikeTelephone(std::string_view text);

// What `text` (station bytes) is as a link. A document is an absolute path (or a file: address) to
// a regular file without execute permission whose extension is not one that starts a program.
TLink ClassifyLink(std::string_view text);

// Opens links outside the program (the desktop's handler in programs, a recorder in tests).
class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    // REQUIRES: link.kind is Url or Document.
    virtual void Open(const TLink& link) = 0;
};

} // namespace korv
