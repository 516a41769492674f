// Stations for the account list reports, on the main program's station fixture (15 December 2006,
// the installation "Northwind Central", currency "$"). The expected reports in golden/ describe them.
//
//   BuildTwentyThree: city 0 "Montreal" (police 514-280-2222, fire 514-872-3800, emergency
//     514-287-9911); accounts 1A, 99, 100..120 (the i-th in that order): "Client <n> Enterprises",
//     "<100 + i> Main Street", city 0 (99: none), zip "H2X 1Y4", partition 0 telephones 514-555-<1000 + i>
//     and, for even i, 514-555-<2000 + i> (100: "1-800-555-0100 x2"); partition 0 users of 100: Anne
//     Leblanc "sun-41", Bob Martin (no passcard), Carl Roy "moon"; of 1A: Dina Kay "star".
//   BuildDossier: account 500 "Harbour Storage Ltd" with every section filled: 46 codes in
//     partition 0 (the first ten with notes), twelve users in partition 0 and one in 1, schedules in
//     partitions 0 to 3, group slots with a 0xFE slot and an empty one, page texts 1 and 4.
//   BuildBilling: 300 (one payment left; 0.125 at 1.005 %, 2.675 plus 0.00 $), 301 (three left; an
//     empty first service, -1.125 at 2.675 %, 12.50 less 1.125 $) and 302 (two left, no service).
#pragma once

#include "reports/lists/AccountLists.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Users.h"
#include "store/config/Config.h"
#include "tests/util/station/StationFixture.h"

#include <memory>
#include <string>
#include <vector>

namespace korv::test {

class ListsFixture : public StationFixture {
protected:
    void SetUp() override;

    void BuildTwentyThree();
    void BuildDossier();
    void BuildBilling();

    // Saves the users in partition `partition` of the account and the account.
    void SaveUsers(TClientRecord& client, int partition, const std::vector<TUserEntry>& users);

    // Runs the report into the station operator's report file and gives the file's bytes.
    std::string Run(const TAccountListRequest& request, TAccountListStats* stats = nullptr,
                    const Session* session = nullptr);
    TAccountListEnvironment Environment(const Session& session) const;

    // The paragraphs of a report file ("\page" a page mark), unescaped; fails the test when the file
    // is not a well-formed report.
    static std::vector<std::string> ReportLines(const std::string& rtf);
    // The report file bytes of an expected report kept as text: one paragraph a line, "\page" a page mark.
    static std::string ExpectedReport(const std::string& goldenName);

    TCompanyConfig config_;
    std::shared_ptr<TLangueTable> texts_;
    std::string reportPath_;
};

// A report's paragraphs for a failure message.
std::string Joined(const std::vector<std::string>& lines);

} // namespace korv::test
