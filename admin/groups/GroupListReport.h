// The group list report: the station's groups with their descriptions, 24 a page, written as the
// session operator's report file for the report viewer (fixed pitch, 11 points). Its fixed texts
// are French whatever the station's language.
//
// Page heading: an empty line; 70 blanks, "Page : " and the page number; an empty line; the
// installation name, "LISTE DES GROUPES" and today's date (yy/mm/dd), each centred in 80; three
// empty lines; 14 blanks, "NOM", 13 blanks, "DESCRIPTION"; three empty lines. A group: 14 blanks,
// the name padded to 16, the description; an empty line. A page mark after every 24th group; the
// heading of the next page follows at once, so a list of 24n groups ends with a page that holds
// only its heading. No group: the file holds no page.
#pragma once

#include "platform/Status.h"
#include "store/config/Config.h"
#include "store/config/Session.h"

#include <atomic>
#include <string>

namespace korv::groups {

inline constexpr int kGroupsPerPage = 24;

// Writes the report; *path receives the file's full path. A cancel stops the list; the file is
// still closed well-formed. Fails with the file's error (the file is then not to be shown).
[[nodiscard]] Status PrintGroupList(const Session& session, const TCompanyConfig& config,
                                    const std::atomic<bool>& cancelled, std::string* path);

} // namespace korv::groups
