// account import CLIENTS [--codes FILE] [--users FILE] [--separator tab|comma|semicolon]
#include "tools/korvstore/Verb.h"

#include "accounts/AccountImport.h"
#include "store/accounts/Clients.h"

#include <cstdio>

namespace korv::tool {

// Checks all arguments before it takes the presence hold, so a usage error touches nothing. Exits
// with 0 only if the import's status is good.
int ImportAccountsVerb(Args& args) {
    bool bad = false;
    auto codes = TakeOption(args, "--codes", &bad);
    auto users = TakeOption(args, "--users", &bad);
    auto separator = TakeOption(args, "--separator", &bad);
    if (bad || args.size() != 1)
        return UsageError(
            "usage: account import CLIENTS [--codes FILE] [--users FILE] [--separator tab|comma|semicolon]");
    // Tab is the default; typing "tab" passes the last test below and leaves sep unchanged.
    char sep = kImportTab;
    if (separator) {
        if (*separator == "comma")
            sep = kImportComma;
        else if (*separator == "semicolon")
            sep = kImportSemicolon;
        else if (*separator != "tab")
            return UsageError("--separator takes tab, comma or semicolon");
    }
    // Declared at function level so that the hold lasts through the import and the final count.
    platform::PresenceHold presence;
    if (!HoldDriverPresence(&presence))
        return 1;
    // The lines are stored in the station's code page, that of its language.
    (void)ReadConfigAndSelectTexts();
    const TImportFiles files{args[0], codes.value_or(""), users.value_or("")};
    const TImportResult done = ImportAccounts(files, sep, kDriverSession);
    // The counts are printed before the status is tested, so a failed import still tells how much
    // it created and where its log is.
    std::printf("created %d accounts (%d codes, %d users), %d duplicates, %d lines logged in %s\n", done.created,
                done.codes, done.users, done.duplicates, done.logged, done.logPath.c_str());
    std::printf("%d accounts\n", CountClients());
    if (!done.status.ok())
        return Refuse(done.status.ToString());
    return 0;
}

} // namespace korv::tool
