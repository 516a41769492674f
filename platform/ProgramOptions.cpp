/*
 * Handles the command-line options shared by the programs, and the texts and exit codes for help,
 * usage errors and failures. TakeProgramOptions moves the shared options out of the argument list,
 * and ApplyProgramOptions then puts them into effect. TakeValues and UnknownOption also know those
 * options and skip their values, so they work on a list that still contains them. As
 * TakeProgramOptions drops the "--" mark, a program that needs the mark to tell values from
 * options must call TakeValues before it. CheckDataFolder and DisplayGiven test the surroundings a
 * program needs.
 */
#include "platform/ProgramOptions.h"

#include "platform/Paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korv::platform {

namespace {

struct Option {
    std::string_view name;
    // A pointer to the member to fill, so one loop serves the whole table; a new option needs only
    // a field and a row.
    std::optional<std::string> ProgramOptions::*field;
};

constexpr Option kOptions[] = {
    {"--data-root", &ProgramOptions::dataRoot},
    {"--computer", &ProgramOptions::computer},
    {"--now", &ProgramOptions::now},
    {"--station-dir", &ProgramOptions::stationFolder},
};

} // namespace

Status TakeProgramOptions(std::vector<std::string>& args, ProgramOptions* options) {
    // Results are gathered in locals and handed over at the end, so an error leaves both `args`
    // and `*options` as they were.
    ProgramOptions taken;
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            rest.insert(rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        const Option* option = nullptr;
        std::optional<std::string> value;
        for (const Option& o : kOptions) {
            if (a == o.name) {
                option = &o;
                // The next argument is taken whatever it looks like: in "--now --computer A1",
                // "--computer" becomes the time and "A1" stays in the list. As the last argument,
                // the option has no value and is refused below.
                if (i + 1 < args.size())
                    value = args[++i];
            } else if (a.size() > o.name.size() && a.compare(0, o.name.size(), o.name) == 0 &&
                       a[o.name.size()] == '=') {
                option = &o;
                // The '=' must follow the name directly, so "--nowhere" is not taken for "--now".
                // "--computer=A1" gives "A1", and "--computer=" gives an empty value, which still
                // counts as given.
                value = a.substr(o.name.size() + 1);
            }
            if (option)
                break;
        }
        if (!option) {
            rest.push_back(a);
            continue;
        }
        if (!value)
            return Status::InvalidArgument(std::string(option->name) + " needs a value");
        std::optional<std::string>& field = taken.*(option->field);
        if (field)
            return Status::InvalidArgument(std::string(option->name) + " is given twice");
        field = std::move(value);
    }
    args = std::move(rest);
    *options = std::move(taken);
    return Status::OK();
}

Status ApplyProgramOptions(const ProgramOptions& options, SystemClock* clock) {
    // Comes first because it is the only step here that can fail: with a bad time, the data root,
    // computer name and station folder are not touched.
    if (!ClockFromEnvironment(options.now ? std::optional<std::string_view>(*options.now) : std::nullopt, clock))
        return Status::InvalidArgument("--now / KORV_NOW must be an ISO local date-time such as 2006-12-31T23:59:00");
    InitDataRoot(options.dataRoot);
    if (options.computer)
        SetComputerName(*options.computer);
    if (options.stationFolder)
        SetStationFolder(*options.stationFolder);
    return Status::OK();
}

bool AsksForHelp(std::string_view arg) {
    return arg == "--help" || arg == "-h";
}

bool AnyAsksForHelp(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        // Whatever follows "--" is a value, even when it reads "--help".
        if (a == "--")
            return false;
        if (AsksForHelp(a))
            return true;
    }
    return false;
}

// Cuts the list at the first argument that is no option, returns the tail and leaves the options
// in `args`. From {"--computer", "A1", "-v", "in.txt"} it returns {"in.txt"}, as "A1" is skipped
// with its option. An option outside kOptions gets no such skip, so a separate argument after it
// starts the values.
std::vector<std::string> TakeValues(std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            std::vector<std::string> values(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            // Removes "--" as well as the values, which were copied out just before.
            args.resize(i);
            return values;
        }
        // A lone "-" is a value, not an option.
        if (a.size() > 1 && a[0] == '-') {
            // An option; the options of every program take the next argument as their value.
            for (const Option& o : kOptions)
                if (a == o.name) {
                    ++i;
                    break;
                }
            continue;
        }
        std::vector<std::string> values(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
        args.resize(i);
        return values;
    }
    return {};
}

std::string UnknownOption(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--")
            return {};
        // Only arguments with two dashes are judged; short ones such as "-v" and plain values pass
        // unreported.
        if (a.size() <= 2 || a.compare(0, 2, "--") != 0)
            continue;
        bool known = false;
        for (const Option& o : kOptions) {
            if (a == o.name) {
                known = true;
                // Steps over the option's value, which may itself begin with dashes. The '=' form
                // below carries its value and needs no step.
                ++i;
                break;
            }
            if (a.size() > o.name.size() && a.compare(0, o.name.size(), o.name) == 0 && a[o.name.size()] == '=') {
                known = true;
                break;
            }
        }
        if (!known)
            return a;
    }
    return {};
}

std::string NotTakenText(const std::string& arg) {
    return (arg.size() > 1 && arg[0] == '-' ? "unknown option " : "bad argument ") + arg;
}

int PrintHelp(std::string_view help) {
    // A string_view need not end in NUL, so the length is passed along; the "%.*s" formats below
    // do the same.
    std::fwrite(help.data(), 1, help.size(), stdout);
    if (!help.empty() && help.back() != '\n')
        std::fputc('\n', stdout);
    std::fflush(stdout);
    return 0;
}

int UsageError(std::string_view program, std::string_view message, std::string_view help) {
    std::fprintf(stderr, "%.*s: %.*s\n\n%.*s", static_cast<int>(program.size()), program.data(),
                 static_cast<int>(message.size()), message.data(), static_cast<int>(help.size()), help.data());
    if (!help.empty() && help.back() != '\n')
        std::fputc('\n', stderr);
    std::fflush(stderr);
    // The exit code for a wrong command line, distinct from the 1 of Failure.
    return 2;
}

int Failure(std::string_view program, std::string_view line) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(program.size()), program.data(),
                 static_cast<int>(line.size()), line.data());
    std::fflush(stderr);
    return 1;
}

Status CheckDataFolder() {
    const std::string folder = DataFolder();
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        // Kept at once, since later calls may overwrite errno.
        const int err = errno;
        if (err == ENOENT)
            return Status::NotFound("no data folder " + folder);
        if (err == ENOTDIR) {
            // A file stands where a folder of the path belongs: name it.
            std::string up = folder;
            // Climbs one folder at a time to the part that is a file. With "/srv/korv/data" where
            // "/srv/korv" is a file, the first cut already finds it. The climb ends before the
            // root, and if nothing is found the general error below is returned.
            for (size_t cut; (cut = up.find_last_of('/')) != std::string::npos && cut > 0;) {
                up.resize(cut);
                if (::stat(up.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
                    return Status::IOError(folder + ": the data folder cannot be used: " + up +
                                           " is a file, not a folder");
            }
        }
        if (err == EACCES)
            return Status::PermissionDenied(folder + ": the data folder cannot be used: " + std::strerror(err));
        return Status::IOError(folder + ": the data folder cannot be used: " + std::strerror(err));
    }
    if (!S_ISDIR(st.st_mode))
        return Status::IOError(folder + ": the data folder cannot be used: a file is in its place");
    // Read and execute are what listing and entering a folder take; write permission is not tested
    // here.
    if (::access(folder.c_str(), R_OK | X_OK) != 0)
        return Status::PermissionDenied(folder + ": the data folder cannot be used: " + std::strerror(errno));
    return Status::OK();
}

bool DisplayGiven() {
    auto named = [](const char* variable) {
        const char* value = std::getenv(variable);
        return value != nullptr && *value != '\0';
    };
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    const std::string_view platform = qpa ? qpa : "";
    // Qt's platform list ("wayland;xcb") is tried in order: any that needs no display, or whose display
    // is named, is one.
    bool given = false;
    // The "<=" gives an unset or empty list one pass with an empty name, for which either display
    // variable will do. "wayland;xcb" is read from 0 to 7 and from 8 to 11, and then `from` is 12
    // and the loop ends.
    for (size_t from = 0; !given && from <= platform.size();) {
        size_t end = platform.find(';', from);
        if (end == std::string_view::npos)
            end = platform.size();
        std::string_view name = platform.substr(from, end - from);
        // Drops the platform's own parameters, which follow a colon.
        name = name.substr(0, name.find(':'));
        if (name.empty() || name == "xcb")
            given = named("DISPLAY") || (name.empty() && named("WAYLAND_DISPLAY"));
        else if (name.starts_with("wayland"))
            given = named("WAYLAND_DISPLAY");
        else
            given = true;
        from = end + 1;
    }
    return given;
}

} // namespace korv::platform
