// account-list: the account list reports (lists, labels, the dossier, the billing lists) without
// the accounts module's window.
#include "tools/korvstore/Verb.h"

#include "platform/Paths.h"
#include "reports/lists/AccountLists.h"
#include "store/accounts/Groups.h"
#include "store/base/CodePage.h"
#include "store/events/ReportFile.h"
#include "store/text/LangueTable.h"

#include <cstdio>

namespace korv::tool {

namespace {

// Turns a command line into an account list report and prints the path of the file written. The
// mode, account range, sections, partitions and ledger are checked first and gathered in a
// request; then the configuration and texts are loaded, which the group filter and the report
// need. The request says what to list, the environment says with which session, texts and output
// path, and PrintClientReport works from both.
const char kAccountListUsage[] =
    "account-list MODE FROM TO [--sections general,codes,memo,ids,contacts,schedules,texts]\n"
    "        [--partitions 0123456789A] [--groups G1,G2,...] [--exclude GROUP] [--title TEXT] [--ledger N]\n"
    "        [--out FILE]   writes an account list report (MODE 1 dossier, 2 summary, 3 address labels,\n"
    "        4 billing labels, 5 reminders, 7 billing summary, 8 all payments, 9 last payments, A user\n"
    "        labels) and prints its path";

} // namespace

KORVSTORE_VERB(AccountListVerb, "account-list", kAccountListUsage) {
    bool bad = false;
    const auto sections = TakeOption(args, "--sections", &bad);
    const auto partitions = TakeOption(args, "--partitions", &bad);
    const auto groups = TakeOption(args, "--groups", &bad);
    const auto exclude = TakeOption(args, "--exclude", &bad);
    const auto title = TakeOption(args, "--title", &bad);
    const auto ledger = TakeOption(args, "--ledger", &bad);
    const auto out = TakeOption(args, "--out", &bad);
    if (bad || args.size() != 3 || args[0].size() != 1)
        return UsageError(std::string("usage: ") + kAccountListUsage);
    TAccountListRequest request;
    // Only the letter mode has a lower-case form, so "a" becomes 'A' and the digits pass
    // unchanged.
    request.mode = args[0][0] == 'a' ? 'A' : args[0][0];
    // Invoices are printed by the billing page, not written into a list.
    if (!IsAccountListMode(request.mode) || request.mode == '6')
        return UsageError(std::string("usage: ") + kAccountListUsage);
    // "0" is accepted as it stands for the start of the range, without going through AccountArg.
    // The end of the range has no such exception.
    const auto from = args[1] == "0" ? std::optional<std::string>("0") : AccountArg(args[1]);
    const auto to = AccountArg(args[2]);
    if (!from || !to)
        return UsageError("FROM and TO are account numbers");
    request.fromAccount = *from;
    request.toAccount = *to;
    if (sections) {
        for (const std::string& s : SplitAtCommas(*sections)) {
            TDossierSections& d = request.sections;
            // The words typed differ from some field names: "memo" sets codeMemo, "ids" sets
            // idInfo and "texts" sets pageTexts. Flags are only turned on, so a word given twice
            // changes nothing.
            bool* flag = s == "general"     ? &d.general
                         : s == "codes"     ? &d.codes
                         : s == "memo"      ? &d.codeMemo
                         : s == "ids"       ? &d.idInfo
                         : s == "contacts"  ? &d.contacts
                         : s == "schedules" ? &d.schedules
                         : s == "texts"     ? &d.pageTexts
                                            : nullptr;
            if (!flag)
                return UsageError("unknown section: " + s);
            *flag = true;
        }
    }
    if (partitions) {
        for (char c : *partitions)
            if (!((c >= '0' && c <= '9') || c == 'A'))
                return UsageError("--partitions takes the digits 0 to 9 and A");
        request.partitions = *partitions;
    }
    if (ledger) {
        const auto n = ParseInt(*ledger);
        // The upper bound is the largest value an int16_t holds, so the cast below keeps the
        // number: 32767 fits, while 32768 would turn into -32768.
        if (!n || *n < 0 || *n > 32767)
            return UsageError("--ledger takes a ledger number");
        request.serviceFilter = static_cast<int16_t>(*n);
    }
    if (title)
        request.groupTitle = Utf8ToStation(*title);

    const TCompanyConfig config = ReadConfigAndSelectTexts();
    // Must follow the configuration call, which selects the texts. This local also keeps them
    // alive, because the environment below receives only a raw pointer.
    const auto texts = CurrentLangue();
    // Nobody logs in through the driver: its lists are operator 0's.
    Session fileOwner = kDriverSession;
    // Only the copy is changed, and it serves only to name the default report file; the report
    // itself still runs under kDriverSession.
    fileOwner.op.Number = 0;
    if (groups) {
        const std::vector<std::string> names = SplitAtCommas(*groups);
        // The limit matches the size of the slot array, so the loop below stays inside it. Slots
        // without a name remain empty strings.
        if (names.size() > 5)
            return UsageError("--groups takes at most five groups");
        std::array<std::string, 5> slots;
        for (size_t i = 0; i < names.size(); ++i)
            slots[i] = Utf8ToStation(names[i]);
        if (!GroupListsIntersect(slots, &request.groupListFile, 0))
            return Refuse(StationToUtf8(texts->TxtNoEventForThis.str()));
    }
    if (exclude)
        request.excludedGroup = Utf8ToStation(*exclude);

    TAccountListEnvironment env;
    env.session = &kDriverSession;
    env.config = &config;
    env.texts = texts.get();
    // A path given with --out is used whole; otherwise the file goes into the data folder under
    // the name made for operator 0.
    env.outputPath = out ? *out : platform::DataPath(ReportFileName(fileOwner));
    ReportContext context;
    std::string path;
    if (Status s = PrintClientReport(request, env, context, &path); !s.ok())
        return Refuse(s.message());
    std::printf("%s\n", path.c_str());
    return 0;
}

} // namespace korv::tool
