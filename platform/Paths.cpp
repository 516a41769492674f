/*
 * Works out where files live and what this computer is called, from values set by the program,
 * then the environment, then a default. The data root is fixed once and kept in g_root, while the
 * station folder and computer name let their override win on each call and otherwise look at the
 * environment again. DataPathOn turns a data name into a path below KORV/ in upper case; station
 * names are appended as they are spelt.
 */
#include "platform/Paths.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace korv::platform {

namespace {

std::string g_root;
bool g_rootSet = false;
std::optional<std::string> g_computer;
std::optional<std::string> g_station;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string StripTrailingSlash(std::string s) {
    // Stops at one character, so the root "/" survives.
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

} // namespace

void InitDataRoot(std::optional<std::string_view> cli) {
    std::string root;
    if (cli && !cli->empty()) {
        root = std::string(*cli);
    } else if (std::string env = Env("KORV_DATA_ROOT"); !env.empty()) {
        root = env;
    } else {
        std::error_code ec;
        root = std::filesystem::current_path(ec).string();
        // A current directory that cannot be read falls back to the relative ".".
        if (ec)
            root = ".";
    }
    g_root = StripTrailingSlash(root);
    g_rootSet = true;
}

const std::string& DataRootDir() {
    // A first use before any InitDataRoot call settles the root from the environment or the
    // current directory.
    if (!g_rootSet)
        InitDataRoot();
    return g_root;
}

std::string DataFolder() {
    return DataPathOn(DataRootDir(), "");
}

std::string UpperName(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string DataPath(std::string_view name) {
    return DataPathOn(DataRootDir(), name);
}

std::string DataPathOn(std::string_view root, std::string_view name) {
    // Upper case comes first, so that the prefix test below also catches "korv/". For example
    // "\korv\client.mdc" becomes "/KORV/CLIENT.MDC", loses its leading slash and then "KORV/", and
    // ends as "CLIENT.MDC" under <root>/KORV.
    std::string n = UpperName(name);
    for (char& c : n)
        if (c == '\\')
            c = '/';
    while (!n.empty() && n.front() == '/')
        n.erase(0, 1);
    if (n.rfind("KORV/", 0) == 0)
        n.erase(0, 5);
    else if (n == "KORV")
        n.clear();
    std::string folder = StripTrailingSlash(std::string(root));
    // The root "/" is emptied, giving "/KORV" and not "//KORV".
    if (folder == "/")
        folder.clear();
    folder += "/KORV";
    return n.empty() ? folder : folder + "/" + n;
}

std::string StationFolder() {
    if (g_station)
        return *g_station;
    if (std::string s = Env("KORV_STATION_DIR"); !s.empty())
        return StripTrailingSlash(s);
    if (std::string x = Env("XDG_CONFIG_HOME"); !x.empty())
        return StripTrailingSlash(x) + "/korvane";
    std::string home = Env("HOME");
    if (home.empty())
        home = "/root";
    return StripTrailingSlash(home) + "/.config/korvane";
}

void SetStationFolder(std::optional<std::string_view> folder) {
    // An empty folder clears the override just as nullopt does.
    if (folder && !folder->empty())
        g_station = StripTrailingSlash(std::string(*folder));
    else
        g_station.reset();
}

std::string StationPath(std::string_view name) {
    return StationFolder() + "/" + std::string(name);
}

bool IsSafeFileComponent(std::string_view s) {
    if (s.empty() || s == "." || s == "..")
        return false;
    for (char c : s)
        if (c == '/' || c == '\\' || c == '\0')
            return false;
    return true;
}

std::string ComputerName() {
    if (g_computer)
        return *g_computer;
    if (std::string env = Env("KORV_COMPUTER_NAME"); !env.empty())
        return env;
    // Asked once: the name the program's lock entries are taken under stays the one they are freed
    // under (and the intake asks for every batch).
    static const std::string host = [] {
        // One byte is held back from gethostname, so the zeroed array ends in NUL even if the name
        // was cut.
        char name[HOST_NAME_MAX + 1] = {};
        if (gethostname(name, sizeof name - 1) != 0)
            return std::string();
        std::string h(name);
        // "pc7.office.example" gives "pc7".
        if (auto dot = h.find('.'); dot != std::string::npos)
            h.resize(dot);
        return h;
    }();
    return host;
}

void SetComputerName(std::optional<std::string_view> name) {
    // Unlike with SetStationFolder, an empty name is kept as the value; only nullopt goes back to
    // the environment and host name.
    if (name)
        g_computer = std::string(*name);
    else
        g_computer.reset();
}

std::string ExecutableFolder() {
    std::error_code ec;
    // Linux keeps a link to the running program here, so the result does not depend on the current
    // directory or on how the program was called.
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return ".";
    return p.parent_path().string();
}

} // namespace korv::platform
