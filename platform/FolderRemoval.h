// Removing a folder of the data folder and the files it holds, without leaving it.
#pragma once

#include "platform/Status.h"

#include <string>

namespace korv::platform {

// Erases every regular file directly in the folder at `path`, then the folder itself. The folder
// is opened without following a link (a link in its place is refused), nothing in it is followed
// (links, sub-folders and other entries stay, and then so does the folder) and nothing is entered.
// *left (when given) counts what stayed: entries that are not regular files and files that could
// not be erased. Fails when the folder cannot be opened; a folder that stays non-empty is no failure.
Status RemoveFolderFiles(const std::string& path, int* left = nullptr);

} // namespace korv::platform
