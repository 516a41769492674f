/*
 * Stores one stack entry per account side file and uses those files for a follow-up list, and
 * separately prints an account note as a report. The entry is the file's content, while the due
 * date and time travel beside it as the file's modification time, so writing and reading always
 * handle the two together. The list goes from side file to stack entry, then to the client record
 * and the event that the entry points at. The note report takes its data from the caller and
 * shares nothing with the side file code.
 */
#include "store/events/EventSideFiles.h"

#include "store/accounts/Clients.h"
#include "store/base/TextHelpers.h"
#include "store/events/EventDatabase.h"
#include "store/events/ReportFile.h"
#include "store/text/LangueTable.h"

#include <algorithm>
#include <array>
#include <memory>

namespace korv {

namespace {

// The one test of extensions for both writing and reading, so that whatever can be written can
// also be read back.
bool IsFollowUpExtension(std::string_view extension) {
    return IsSideFileExtension(extension, TSideFileKind::FollowUp, false) ||
           IsSideFileExtension(extension, TSideFileKind::ClosingDelay, true);
}

} // namespace

Status WriteFollowUpFile(std::string_view account, const TTimeRec& time, const TDateRec& date,
                         std::string_view extension, const TEventStackEntry& entry) {
    if (!IsSideFileAccount(account))
        return Status::InvalidArgument("no side file for account " + std::string(account));
    if (!IsFollowUpExtension(extension))
        return Status::InvalidArgument("not a follow-up or closing-delay extension: " + std::string(extension));
    // Starts out uninitialised: the encoder has to fill all 14 bytes, since the whole array goes
    // to the file.
    std::array<uint8_t, kFollowUpFileSize> image;
    codec::EncodeStackEntry(entry, image.data());
    return WriteSideFile(account, extension,
                         std::string_view(reinterpret_cast<const char*>(image.data()), image.size()), date, time);
}

bool ReadFollowUpFile(std::string_view account, TTimeRec& time, TDateRec& date, std::string_view extension,
                      TEventStackEntry& entry) {
    // Cleared before any check, so that neither a refused extension, a failed read nor a wrong
    // size leaves the caller with an old entry.
    ClearStackEntry(entry);
    if (!IsFollowUpExtension(extension))
        return false;
    std::string bytes;
    int64_t size = 0;
    if (!ReadSideFile(account, extension, kFollowUpFileSize, &bytes, &size, date, time))
        return false;
    // The decoder needs 14 bytes. Any other size skips it but still returns true, because the due
    // time was read.
    if (size == kFollowUpFileSize)
        entry = codec::DecodeStackEntry(reinterpret_cast<const uint8_t*>(bytes.data()));
    return true;
}

TSideFileGrid ShowFollowUps(const Session& session) {
    TSideFileGrid grid;
    for (const TSideFileName& name : ListSideFiles(TSideFileKind::FollowUp)) {
        TEventStackEntry entry;
        TDateRec dueDate;
        TTimeRec dueTime;
        if (!ReadFollowUpFile(name.account, dueTime, dueDate, name.extension, entry))
            continue;
        auto client = std::make_unique<TClientRecord>();
        if (!ReadClientRecord(entry.clientRecord, *client, session))
            continue;
        // The event is looked up under its own date, not the file's due date: one of 31 March that
        // falls due on 2 April is sought under 31 March.
        TDateRec date;
        TTimeRec time;
        UnpackDateTime(date, time, entry.dateTime);
        TEventRecord event;
        // An event that cannot be read lists with an empty time and text.
        (void)ReadEvent(MakePeriodName(date), event, entry.eventNumber);
        grid.rows.push_back({FormatTimeHMS(event.time), name.account, client->ClientName.str(), event.text.str()});
    }
    // Set before the placeholder row goes in; afterwards the grid would never be empty and a list
    // without follow-ups would be enabled.
    grid.enabled = !grid.rows.empty();
    if (grid.rows.empty())
        grid.rows.push_back({"", "", CurrentLangue()->TxtNone.str(), ""});
    return grid;
}

int PrintClientNote(const Session& session, const TCompanyConfig& config, const std::atomic<bool>& cancelled,
                    const TClientRecord& client, const TClientNote& note, const TDateRec& endDate,
                    std::string& reportPath) {
    return WriteReportFile(
        session, cancelled,
        [&](TReportFile& f) {
            int linesLeft = 0;
            const std::string account = client.Account.str();
            WriteReportBlankLines(f, linesLeft, 3);

            // The installation name stays centred on the line that the account number begins.
            std::string installation = config.InstallationName.str();
            CenterText(installation, 255, 80);
            // Cuts as many leading characters as the blank and account number take up: a
            // 6-character account removes 7.
            installation.erase(0, std::min(installation.size(), account.size() + 1));
            WriteReportParagraph(f, " " + account + installation, linesLeft);

            std::string memo = CurrentLangue()->TxtMemo3.str();
            CenterText(memo, 255, 80);
            WriteReportParagraph(f, memo, linesLeft);
            WriteReportBlankLines(f, linesLeft, 2);
            WriteReportParagraph(f, "   " + client.ClientName.str(), linesLeft);
            WriteReportBlankLines(f, linesLeft, 3);
            WriteReportText(f, CurrentLangue()->TxtEndingDate2.str());
            WriteReportDate(f, endDate, 'I');
            WriteReportBlankLines(f, linesLeft, 1);
            WriteReportChars(f, '-', 79);
            WriteReportBlankLines(f, linesLeft, 2);
            for (const auto& line : note.Lines)
                WriteReportParagraph(f, "   " + line.str(), linesLeft);
            WriteReportBlankLines(f, linesLeft, 30);
            WriteReportChars(f, '-', 79);
            WriteReportBlankLines(f, linesLeft, 2);
            WriteReportText(f, " " + account);
            // Brings the date to the same column whatever the account's length: for 6 characters,
            // 1 + 6 + 61 = 68 columns come before it.
            WriteReportChars(f, ' ', 67 - static_cast<int>(account.size()));
            TDateRec today;
            ReadLocalDate(today);
            WriteReportDate(f, today, 'I');
            WriteReportPageBreak(f);
        },
        &reportPath);
}

} // namespace korv
