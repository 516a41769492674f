/*
 * Turns the program's arguments into a TCommand and carries it out, reporting through two
 * callbacks and an exit status. ParseCommand judges only the form of the command and looks at no
 * folder, so a well-formed command can still be refused by RunCommand. The caller sets the drive
 * between the two calls. RunCommand then either settles a restore that was cut short, or finds the
 * backup of the date, checks the request and restores; where the restore page would ask for a yes,
 * --overwrite gives it.
 */
#include "restore/RestoreCommand.h"

#include "platform/ProgramOptions.h"

#include <chrono>

namespace korv::restore {

namespace {

// "YYYY-MM-DD" naming a day of the calendar (2024-02-31 is none).
bool IsCalendarDate(const std::string& text) {
    // The length is tested first, so the fixed positions read here and below exist even for an
    // empty text.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    // Digits only from here on: std::stoi would otherwise throw on letters, or accept a sign or a
    // leading space.
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9')
            return false;
    const int y = std::stoi(text.substr(0, 4));
    const unsigned m = static_cast<unsigned>(std::stoi(text.substr(5, 2)));
    const unsigned d = static_cast<unsigned>(std::stoi(text.substr(8, 2)));
    // ok() knows month lengths and leap years: 2024-02-29 passes, 2023-02-29 and 2024-13-01 do
    // not.
    return std::chrono::year_month_day(std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)).ok();
}

} // namespace

Status ParseCommand(const std::vector<std::string>& args, TCommand* command) {
    *command = TCommand{};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the option and moves i onto it, so the loop does not read the
        // value as an option. False when the option is the last argument.
        auto value = [&](std::string* into) {
            if (i + 1 >= args.size())
                return false;
            *into = args[++i];
            return true;
        };
        std::string events;
        if (a == "--help" || a == "-h") {
            command->help = true;
        } else if (a == "--overwrite") {
            command->overwrite = true;
        } else if (a == "--finish") {
            command->finish = true;
        } else if (a == "--undo") {
            command->undo = true;
        } else if (a == "--from") {
            // An empty folder is refused here because an empty folder field means that --from was
            // not given, both in the checks below and in Given().
            if (!value(&command->folder) || command->folder.empty())
                return Status::InvalidArgument("--from needs a folder");
        } else if (a == "--date") {
            if (!value(&command->date))
                return Status::InvalidArgument("--date needs a date");
            if (!IsCalendarDate(command->date))
                return Status::InvalidArgument("--date " + command->date +
                                               " is no date: YYYY-MM-DD, a day of the calendar");
        } else if (a == "--events") {
            if (!value(&events))
                return Status::InvalidArgument("--events needs data, current or all");
            if (events == "data")
                command->events = EventOption::None;
            else if (events == "current")
                command->events = EventOption::CurrentMonth;
            else if (events == "all")
                command->events = EventOption::AllMonths;
            else
                return Status::InvalidArgument("--events " + events + ": data, current or all");
        } else {
            return Status::InvalidArgument(platform::NotTakenText(a));
        }
    }
    // Help wins over the checks of the combination, but only after every argument was read:
    // "--help --finish --undo" is OK, "--help --date x" is an error.
    if (command->help)
        return Status::OK();
    if (command->finish || command->undo) {
        if (command->finish && command->undo)
            return Status::InvalidArgument("--finish or --undo, not both");
        if (!command->folder.empty() || !command->date.empty())
            return Status::InvalidArgument("--finish and --undo take no backup");
        return Status::OK();
    }
    // No arguments pass as OK, for the wizard. Any other command that gets this far needs both a
    // folder and a date, so "--overwrite" alone is refused.
    const bool any = !args.empty();
    if (any && command->folder.empty())
        return Status::InvalidArgument("--from FOLDER is needed");
    if (any && command->date.empty())
        return Status::InvalidArgument("--date YYYY-MM-DD is needed");
    return Status::OK();
}

int RunCommand(const TCommand& command, const TLangueTable& texts, const std::function<void(const std::string&)>& out,
               const std::function<void(const std::string&)>& err) {
    if (command.finish || command.undo) {
        // This path does not go through CheckRestore, so it asks for itself whether the data
        // folder is in use before anything is changed.
        const TFolderUse use = FindFolderUse(command.drive);
        if (use.InUse()) {
            err(InUseText(use, texts));
            return 1;
        }
        const TRestoreResult result =
            command.finish ? FinishRestore(command.drive, texts, out) : UndoRestore(command.drive, out);
        if (!result.complete) {
            err(command.finish ? "the restore was not finished: see the lines starting with \"Error\""
                               : "the restore was not undone: see the lines starting with \"Error\"");
            return 1;
        }
        return 0;
    }
    const std::vector<TBackupDate> dates = ListBackupDates(command.folder);
    TRestoreRequest request;
    request.folder = command.folder;
    request.drive = command.drive;
    request.events = command.events;
    std::string listed;
    for (const auto& d : dates) {
        // The first backup of the date is taken. The loop still runs to the end, since the refusal
        // below lists every date found.
        if (IsoDate(d.date) == command.date && !request.date)
            request.date = d;
        listed += (listed.empty() ? "" : ", ") + d.text;
    }
    if (!request.date) {
        err(dates.empty() ? std::string(TextOf(texts.TxtNoBackupAvailableIn)) + ": " + command.folder
                          : "no backup of " + command.date + " in " + command.folder + " (backups: " + listed + ")");
        return 1;
    }
    const TRestoreCheck check = CheckRestore(request, texts);
    if (check.outcome == TRestoreCheck::Outcome::Refused) {
        err(check.message);
        return 1;
    }
    // Tested without regard to --overwrite: that option does not let a new restore start over an
    // unfinished one.
    if (check.outcome == TRestoreCheck::Outcome::Unfinished) {
        err(check.message + " (--finish or --undo settles it first)");
        return 1;
    }
    if (check.outcome == TRestoreCheck::Outcome::Confirm && !command.overwrite) {
        err(check.message + " (--overwrite rewrites it)");
        return 1;
    }
    const TRestoreResult result = RunRestore(request, texts, out);
    if (!result.complete) {
        err("not every file was restored: see the lines starting with \"Error\"");
        return 1;
    }
    return 0;
}

} // namespace korv::restore
