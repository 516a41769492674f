// langpack: checks the language packs against their rules and writes them, encoded in their code
// pages, as C++ source for the languages library. The build runs it; a pack that breaks a rule
// stops the build with one line per breach naming the pack, the field and the rule.
//
//   langpack --rules PackRules.txt [--out FILE.cpp] [PACK.txt...]
//
// Exit status: 0 every pack passes (and FILE.cpp is written), 1 a breach, 2 bad usage.
#include "platform/ProgramOptions.h"
#include "tools/langpack/PackCheck.h"
#include "tools/langpack/PackRules.h"
#include "tools/langpack/PackSource.h"
#include "tools/langpack/PackWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace korv::langpack;

namespace {

constexpr char kHelp[] =
    "usage: langpack --rules FILE [--out FILE.cpp] [PACK.txt...]\n"
    "\n"
    "Checks the language packs PACK.txt against the pack rules of FILE and writes them, encoded in their\n"
    "code pages, as C++ source to FILE.cpp (written only when it changes). One line per breach names\n"
    "the pack, the field and the rule. A build tool: it reads no data folder and takes none of the\n"
    "options of the station's programs.\n"
    "\n"
    "Exit status: 0 every pack passes, 1 a breach or a file that cannot be read or written, 2 bad usage.\n";

// A file the tool reads must be a regular file: a folder would be read as an empty text.
bool Readable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        std::cerr << "langpack: " << path << ": cannot be read: " << std::strerror(errno) << "\n";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        std::cerr << "langpack: " << path
                  << ": cannot be read: " << (S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file")
                  << "\n";
        return false;
    }
    return true;
}

// Writes only a changed file, so that the build recompiles nothing when the texts stay the same.
bool WriteIfChanged(const std::string& path, const std::string& content) {
    std::string old;
    if (ReadWholeFile(path, &old) && old == content)
        return true;
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out.flush())
            return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string rulesPath, outPath;
    std::vector<std::string> sources;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (korv::platform::AnyAsksForHelp(args))
        return korv::platform::PrintHelp(kHelp);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--rules" || a == "--out") {
            if (i + 1 >= args.size() || args[i + 1].empty())
                return korv::platform::UsageError("langpack", a + " needs a value", kHelp);
            (a == "--rules" ? rulesPath : outPath) = args[++i];
        } else if (!a.empty() && a[0] == '-')
            return korv::platform::UsageError("langpack", "unknown option " + a, kHelp);
        else
            sources.push_back(a);
    }
    if (rulesPath.empty())
        return korv::platform::UsageError("langpack", "no --rules FILE given", kHelp);
    if (!Readable(rulesPath) || !std::all_of(sources.begin(), sources.end(), Readable))
        return 1;

    std::vector<Fault> faults;
    PackRules rules;
    if (!LoadPackRules(rulesPath, &rules, &faults)) {
        for (const Fault& f : faults)
            std::cerr << FormatFault(f) << "\n";
        return 1;
    }

    // The English texts are checked with the packs and may be the base of one.
    std::map<std::string, PackSource> all;
    all["LangueAng"] = EnglishSource();
    std::vector<std::string> built;
    for (const std::string& path : sources) {
        PackSource pack;
        LoadPackSource(path, &pack, &faults);
        if (all.count(pack.unit)) {
            faults.push_back({path, 0, pack.unit, {}, "rules", "a second pack of this name"});
            continue;
        }
        if (!rules.Find(pack.unit)) {
            faults.push_back({path, 0, pack.unit, {}, "rules", "no entry for this pack in " + rulesPath});
            continue;
        }
        built.push_back(pack.unit);
        all[pack.unit] = std::move(pack);
    }

    std::vector<EncodedPack> encoded;
    EncodedPack english;
    for (const auto& [unit, pack] : all) {
        const PackRule* rule = rules.Find(unit);
        if (!rule) {
            faults.push_back({rulesPath, 0, unit, {}, "rules", "no entry for this pack"});
            continue;
        }
        EncodedPack e = CheckPack(rules, *rule, pack, ResolvePack(pack, all, &faults), &faults);
        if (unit == "LangueAng")
            english = e;
        if (std::find(built.begin(), built.end(), unit) != built.end())
            encoded.push_back(std::move(e));
    }
    // Checked as they are written, then given English where a group shows English when not given.
    for (EncodedPack& e : encoded)
        if (const PackRule* rule = rules.Find(e.unit))
            AddEnglishStandIns(rules, *rule, english, &e, &faults);
    for (const Fault& f : faults)
        std::cerr << FormatFault(f) << "\n";
    if (!faults.empty()) {
        std::cerr << "langpack: " << faults.size() << " breach" << (faults.size() == 1 ? "" : "es")
                  << " of the pack rules\n";
        return 1;
    }

    std::sort(encoded.begin(), encoded.end(),
              [](const EncodedPack& a, const EncodedPack& b) { return a.code < b.code; });
    if (!outPath.empty() && !WriteIfChanged(outPath, WritePacksSource(encoded))) {
        std::cerr << "langpack: " << outPath << ": cannot be written: " << std::strerror(errno) << "\n";
        return 1;
    }
    return 0;
}
