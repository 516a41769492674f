// A data root with the English texts and a fixed clock, for the tabs' decisions.
#pragma once

#include "store/accounts/Clients.h"
#include "store/accounts/Groups.h"
#include "store/accounts/Schedules.h"
#include "store/config/Config.h"
#include "store/text/LangueTable.h"
#include "tests/util/Accounts.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

namespace korv::test {

class GroupsFixture : public TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        auto texts = std::make_shared<TLangueTable>();
        FillLangueAng(*texts);
        InstallLangue(texts);
        clock_.Set(platform::LocalDateTime{2026, 12, 15, 9, 0, 0, 0, 2});
    }
    // An account in `group` (its slot and the member list) whose partition 0 has a schedule with
    // period 1 in force and period 4 (the group period's) enabled; returns the schedule's record.
    int32_t AddMember(const std::string& account, const std::string& group) {
        TScheduleRecord s;
        ClearSchedule(s, config_);
        s.Account = account;
        for (int p : {0, 3}) {
            for (auto& day : s.Days) {
                day.Opening.Time[static_cast<size_t>(p)] = 800;
                day.Closing.Time[static_cast<size_t>(p)] = 1800;
            }
            s.Enabled[static_cast<size_t>(p)] = 1;
        }
        s.InForce = {1, 0, 0, 0, 0};
        int32_t recno = -1;
        EXPECT_TRUE(WriteSchedule(recno, s).ok());
        TClientRecord r;
        r.Account = account;
        r.Partitions[0].ScheduleLink = recno;
        EXPECT_TRUE(AddClientToGroup(group, &r.GroupSlots, account));
        EXPECT_GE(test::SaveClientNumber(r), 0);
        return recno;
    }
    std::array<uint8_t, 5> InForce(int32_t recno) {
        TScheduleRecord s;
        EXPECT_TRUE(ReadSchedule(recno, s, config_));
        return s.InForce;
    }
    static constexpr std::array<uint8_t, 5> kNormal{1, 0, 0, 0, 0};
    static constexpr std::array<uint8_t, 5> kGroupPeriod{0, 0, 0, 1, 0};

    void TearDown() override {
        InstallLangue(std::make_shared<TLangueTable>());
        TempDataRoot::TearDown();
    }

    TCompanyConfig config_;
};

} // namespace korv::test
