/*
 * Appends one invoice line to the journal in the station folder, which is made first, and tries
 * again while another program holds the file.
 */
#include "InvoiceJournal.h"

#include "platform/FileError.h"
#include "platform/FileResults.h"
#include "platform/Paths.h"
#include "platform/SharedFile.h"

#include <string>

namespace korv::billing {

Status AppendInvoiceJournal(std::string_view line, int waitMillis) {
    const std::string path = platform::StationPath(kInvoiceJournalFile);
    if (int made = platform::MakeFolders(platform::StationFolder()); made != 0)
        return platform::FileStatus(made, platform::StationFolder(), "making the station folder");
    std::string bytes(line);
    bytes += "\r\n";
    platform::RetryPause pause;
    int result;
    while (platform::IsBusyResult(result = platform::AppendShared(path, bytes))) {
        // Checked after a failed try, so a wait of 0 still makes one attempt. Results other than
        // busy leave the loop at once.
        if (pause.waitedMillis() >= waitMillis)
            return Status::Busy(path + ": still held by another program, the invoice line was not written");
        pause.Wait();
    }
    if (result != 0)
        return platform::FileStatus(result, path, "appending the invoice line");
    return Status::OK();
}

} // namespace korv::billing
