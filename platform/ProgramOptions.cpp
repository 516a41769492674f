#include "platform/ProgramOptions.h"

#include "platform/Paths.h"

#include <string_view>

namespace korv::platform {

namespace {

struct Option {
    std::string_view name;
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
                if (i + 1 < args.size())
                    value = args[++i];
            } else if (a.size() > o.name.size() && a.compare(0, o.name.size(), o.name) == 0 &&
                       a[o.name.size()] == '=') {
                option = &o;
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
    if (!ClockFromEnvironment(options.now ? std::optional<std::string_view>(*options.now) : std::nullopt, clock))
        return Status::InvalidArgument("--now / KORV_NOW must be an ISO local date-time such as 2006-12-31T23:59:00");
    InitDataRoot(options.dataRoot);
    if (options.computer)
        SetComputerName(*options.computer);
    if (options.stationFolder)
        SetStationFolder(*options.stationFolder);
    return Status::OK();
}

} // namespace korv::platform
