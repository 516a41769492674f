// The presence of computers: what another station sees of a computer whose programs run, stopped,
// or never showed one, in this process and in child processes killed as a power cut would stop them.
#include "platform/Presence.h"

#include "platform/Paths.h"
#include "tests/util/Processes.h"
#include "tests/util/StationChild.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace korv::platform {
namespace {

class PresenceTest : public test::TempDataRoot {};

TEST_F(PresenceTest, WhatOtherStationsSeeOfAComputer) {
    EXPECT_EQ(ComputerPresence("WS1"), PresenceState::NeverShown);

    PresenceHold a, b;
    bool ranFirst = false;
    ASSERT_TRUE(HoldPresence("WS1", &a, [&] { ranFirst = true; }).ok());
    EXPECT_TRUE(a.first());
    EXPECT_TRUE(ranFirst);
    EXPECT_TRUE(std::filesystem::exists(root_ + "/KORV/PRESENCE/WS1.PRS"));
    EXPECT_EQ(ComputerPresence("WS1"), PresenceState::Present);
    // Another program of the computer shares it and is not the first.
    ranFirst = false;
    ASSERT_TRUE(HoldPresence("WS1", &b, [&] { ranFirst = true; }).ok());
    EXPECT_FALSE(b.first());
    EXPECT_FALSE(ranFirst);
    // One program ends: the computer is there while the other runs; then it is gone, its file stays.
    a.Release();
    EXPECT_EQ(ComputerPresence("WS1"), PresenceState::Present);
    b.Release();
    EXPECT_EQ(ComputerPresence("WS1"), PresenceState::Absent);
    EXPECT_TRUE(std::filesystem::exists(root_ + "/KORV/PRESENCE/WS1.PRS"));

    // A program killed without a word: its computer is gone at once.
    test::StationChild child;
    ASSERT_TRUE(child.Start("WS2", [] { return true; }));
    EXPECT_EQ(ComputerPresence("WS2"), PresenceState::Present);
    child.Kill();
    EXPECT_EQ(ComputerPresence("WS2"), PresenceState::Absent);

    // Names that differ by case share a file: either one running keeps both present.
    ASSERT_TRUE(HoldPresence("ws3", &a).ok());
    EXPECT_EQ(ComputerPresence("WS3"), PresenceState::Present);
    a.Release();

    // A name that cannot name a file holds nothing and is never taken for a stopped computer.
    for (const std::string bad : {"", "..", "A/B", "A\\B"}) {
        const Status s = HoldPresence(bad, &a);
        EXPECT_FALSE(s.ok()) << bad;
        EXPECT_NE(s.message().find("KORV_COMPUTER_NAME"), std::string::npos) << s.ToString();
        EXPECT_EQ(ComputerPresence(bad), PresenceState::NeverShown) << bad;
    }
    // Without a data folder nothing can be held.
    std::filesystem::remove_all(root_ + "/KORV");
    EXPECT_FALSE(HoldPresence("WS1", &a).ok());
}

TEST_F(PresenceTest, OneCopyPerComputerNameOnTheDataFolder) {
    std::filesystem::remove_all(root_ + "/KORV"); // a first start: the folders are made
    PresenceHold first, presence;
    ASSERT_TRUE(HoldOneCopy("WS1", "MAIN", &first).ok());
    EXPECT_TRUE(std::filesystem::exists(root_ + "/KORV/PRESENCE/WS1.MAIN"));
    ASSERT_TRUE(HoldPresence("WS1", &presence).ok()) << "the computer's presence is apart";
    struct Case {
        const char* computer;
        const char* extension;
        bool busy;
    };
    for (const Case& c : {Case{"WS1", "MAIN", true}, Case{"ws1", "MAIN", true}, Case{"WS2", "MAIN", false},
                          Case{"WS1", "OTHER", false}}) {
        PresenceHold second;
        const Status s = HoldOneCopy(c.computer, c.extension, &second);
        EXPECT_EQ(s.IsBusy(), c.busy) << c.computer << "." << c.extension << ": " << s.ToString();
        EXPECT_EQ(second.held(), !c.busy) << c.computer;
    }
    // Held by another process (another user's session): refused there; free once it ends.
    test::StationChild child;
    first.Release();
    ASSERT_TRUE(child.Start("WS1", [] {
        PresenceHold hold;
        const bool ok = HoldOneCopy("WS1", "MAIN", &hold).ok();
        static PresenceHold kept;
        kept = std::move(hold);
        return ok;
    }));
    EXPECT_TRUE(HoldOneCopy("WS1", "MAIN", &first).IsBusy());
    child.Kill();
    EXPECT_TRUE(HoldOneCopy("WS1", "MAIN", &first).ok()) << "a copy that crashed never keeps the next one out";
    for (const std::string bad : {"", "..", "A/B"})
        EXPECT_EQ(HoldOneCopy(bad, "MAIN", &presence).code(), Status::Code::kInvalidArgument) << bad;
}

// Programs of one computer starting together: exactly one is the first, and the others wait until
// its start-up work is done, so that nothing they take can be freed by it.
TEST_F(PresenceTest, OneFirstProgramWhoseStartNobodyOvertakes) {
    constexpr int kPrograms = 5;
    const std::string log = root_ + "/log";
    // The first one's start-up work ends once this is there.
    const std::string go = root_ + "/go";
    std::vector<pid_t> pids;
    for (int i = 0; i < kPrograms; ++i) {
        pids.push_back(test::ForkChild([&, i] {
            PresenceHold hold;
            auto line = [&](const std::string& text) {
                // One write per line: the lines of the programs never interleave.
                const std::string l = text + " " + std::to_string(i) + "\n";
                int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
                (void)!::write(fd, l.data(), l.size());
                ::close(fd);
            };
            const Status s = HoldPresence("WS1", &hold, [&] {
                line("first-begins");
                for (int n = 0; n < 3000 && !std::filesystem::exists(go); ++n)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                line("first-ends");
            });
            if (!s.ok())
                return 2;
            line("holds");
            // Hold it until every program holds it: none may be the first twice.
            for (int n = 0; n < 500; ++n) {
                std::ifstream in(log);
                int holds = 0;
                for (std::string w, who; in >> w >> who;)
                    holds += w == "holds";
                if (holds == kPrograms)
                    return 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return 3;
        }));
    }
    // The first one's work goes on until every program has the presence open: the others then try
    // it while the first one works.
    auto logged = [&](const std::string& word) {
        std::ifstream in(log);
        for (std::string w, who; in >> w >> who;)
            if (w == word)
                return true;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(logged("first-begins") && test::ProcessesWithOpen(pids, PresencePath("WS1")) == kPrograms) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(test::ProcessesWithOpen(pids, PresencePath("WS1")), kPrograms) << "not every program came to it";
    std::ofstream(go) << "go";
    for (int code : test::WaitChildren(pids, std::chrono::seconds(30)))
        EXPECT_EQ(code, 0);
    std::ifstream in(log);
    std::vector<std::string> words;
    for (std::string w, who; in >> w >> who;)
        words.push_back(w);
    ASSERT_EQ(words.size(), size_t(kPrograms + 2)) << ::testing::PrintToString(words);
    EXPECT_EQ(words[0], "first-begins");
    EXPECT_EQ(words[1], "first-ends") << "no program holds the presence during the first one's start";
    EXPECT_EQ(std::count(words.begin(), words.end(), "holds"), kPrograms);
    EXPECT_EQ(ComputerPresence("WS1"), PresenceState::Absent);
}

} // namespace
} // namespace korv::platform
