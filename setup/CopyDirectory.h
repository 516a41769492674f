// The folder copy of the setup programs (the installation's copy jobs and the backup of an older
// installation), and the progress bars it advances.
#pragma once

#include "platform/Status.h"
#include "store/text/LangueTable.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korv::setup {

// A progress bar as a page shows it. The backup's bar starts again at 0 after a step at its
// maximum; the copy's bar stays at its maximum.
struct TProgressBar {
    int maximum = 100;
    int position = 0;
    bool wraps = false;
    // Told after each step (the page repaints its bar; the copy runs on in the same call).
    std::function<void()> stepped;

    void Step() {
        if (wraps)
            position = position >= maximum ? 0 : position + 1;
        else if (position < maximum)
            ++position;
        if (stepped)
            stepped();
    }
    // What the bar shows: the position within 0..maximum.
    int Shown() const { return position < 0 ? 0 : (position > maximum ? maximum : position); }
};

// Called once for every entry listed, the two entries that stand for a folder and its parent
// included, whether the entry is copied or skipped.
using TCopyStep = std::function<void()>;

// Copies the folder tree `source` into the existing folder `destination`:
//  - at the top level, an entry named exactly `skipName` is passed over (an empty name skips none);
//  - a file replaces the one of its name: it is written beside it and renamed into place, so a
//    program that runs from the old file keeps it and nobody sees half a file; permissions are
//    kept; a link is copied as a link;
//  - a folder is made and its tree copied in when it did not exist; a folder that exists already
//    is left as it is, with nothing copied into it.
// Each file that cannot be copied adds TxtCannotCopyFile and its name to *failures; the copy goes
// on. Entries are taken in name order. A source that cannot be listed copies nothing.
void CopyDirectory(const std::string& source, const std::string& destination, std::string_view skipName,
                   const TCopyStep& step, const TLangueTable& texts, std::vector<std::string>* failures);

// Replaces the file `target` with a copy of `source` written beside it and renamed into place: the
// old file stays whole until the new one is. Fails with the path and the reason (the old file is
// then as it was).
Status ReplaceFileWith(const std::string& source, const std::string& target);

} // namespace korv::setup
