// The folder copy of the setup programs (the installation's copy jobs and the backup of an older
// installation), and the progress bars it advances.
#pragma once

#include "platform/DurableFile.h"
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

// A copy into an existing installation made all or nothing: each file is first written beside its
// target under a temporary name and folders new to the target are made; only when every file was
// written are the copies renamed into place (Commit). Until then, or when it goes without a Commit,
// the written copies and the folders made are removed again, so a copy that fails part way (a full
// drive, a file that cannot be read) leaves the target as it was.
class TCopyStaging {
public:
    TCopyStaging() = default;
    ~TCopyStaging() { Rollback(); }
    TCopyStaging(const TCopyStaging&) = delete;
    TCopyStaging& operator=(const TCopyStaging&) = delete;

    // Writes a copy of the file or link `source` beside `target`. A target staged before takes the
    // later copy. Fails with the target and the reason.
    Status Stage(const std::string& source, const std::string& target);
    // Makes the folder `folder` (its parent exists); 0 or the errno of mkdir. A folder made is
    // removed, with what was put in it, by Rollback.
    int MakeFolder(const std::string& folder);
    // Renames the copies into place, in the order they were staged, all or nothing: a rename that
    // fails stops the commit, the files renamed before it get their old ones back and the copies and
    // folders made are removed (platform::CommitStagedFiles); the result names the file.
    Status Commit();
    // Removes the copies not renamed and the folders made (nothing of the target's own).
    void Rollback();

private:
    std::vector<platform::StagedFile> staged_;
    std::vector<std::string> madeFolders_;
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
// Each file that cannot be copied adds TxtCannotCopyFile, its name and why ("A.DAT: permission denied (5)")
// to *failures; the copy goes
// on. Entries are taken in name order. A source that cannot be listed copies nothing. With
// `staging`, files are staged there and folders made through it: nothing is in place before its
// Commit.
void CopyDirectory(const std::string& source, const std::string& destination, std::string_view skipName,
                   const TCopyStep& step, const TLangueTable& texts, std::vector<std::string>* failures,
                   TCopyStaging* staging = nullptr);

// Replaces the file `target` with a copy of `source` written beside it and renamed into place: the
// old file stays whole until the new one is. Fails with the path and the reason (the old file is
// then as it was).
Status ReplaceFileWith(const std::string& source, const std::string& target);

} // namespace korv::setup
