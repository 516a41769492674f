// The small path and text routines of the zip component's reading side (the restore program uses
// them too). Folders are separated by "/" here; the routines keep the names the zip component's
// callers know them by.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korv::zip {

// The path with "/" appended unless it already ends with one; an empty path stays empty.
std::string AddTrailingBackslash(std::string_view path);
// The path without one trailing "/".
std::string RemoveTrailingBackslash(std::string_view path);
// False for an empty path; one trailing "/" removed; false when the rest is empty, begins with "." or
// ends with "."; else true when it names a folder.
bool FolderExists(std::string_view path);
// For paths longer than 2 characters the folder part (up to the last "/") without that "/"; else
// empty.
std::string ParentFolder(std::string_view path);
// Creates the folder and its missing parents. True when it is a folder at the end.
bool ForceFolder(std::string_view path);

// 1-based position of the first occurrence of `pattern` at or after `start` (a start below 1 counts
// as 1); 0 when either text is empty, when start lies past the end, or when there is none.
int FindTextFrom(std::string_view text, std::string_view pattern, int start);
// The text with the first occurrence of `pattern` at or after `position` replaced by `replacement`
// (deleted when it is empty); unchanged when the position is 0 or nothing is found.
std::string ReplaceTextAt(std::string_view text, std::string_view pattern, std::string_view replacement, int position);
// `pairs` holds (old, new) pairs at indexes 0, 2, 4 ... taken while the index is below `highIndex`;
// for each pair in turn every occurrence of old is replaced by new, the search going on after the
// inserted text (one character on when new is empty).
std::string ReplaceAllPairs(std::string_view text, const std::vector<std::string>& pairs, int highIndex);

} // namespace korv::zip
