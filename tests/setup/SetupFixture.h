// A setup folder and drives of a test's own, in one temporary folder, with the English texts and a
// desktop session of its own (shortcuts and autostart entries land in it).
#pragma once

#include "platform/Paths.h"
#include "store/config/Config.h"
#include "store/text/LangueTable.h"
#include "tests/util/FakeDesktop.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace korv::setup::test {

namespace fs = std::filesystem;

class SetupFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = korv::test::MakeTempDir("setup");
        ASSERT_FALSE(dir_.empty());
        drive_ = dir_ + "/drive";
        setup_ = dir_ + "/media";
        fs::create_directories(drive_);
        fs::create_directories(setup_);
        desktop_.emplace(dir_);
        LoadLangueAng();
    }
    void TearDown() override {
        desktop_.reset();
        platform::InitDataRoot(std::nullopt);
        korv::test::RemoveTree(dir_);
    }

    static void Write(const std::string& path, const std::string& bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A company file named `name` in the language `code`.
    static std::string CompanyFile(const char* name, uint8_t code) {
        TCompanyConfig c;
        c.InstallationName = name;
        c.LanguageCode = code;
        std::string bytes(kCompanyConfigSize, '\0');
        EncodeCompanyConfig(c, reinterpret_cast<uint8_t*>(bytes.data()));
        return bytes;
    }

    // A setup folder as the build makes it, smaller: programs, a company file, the completion sound,
    // an uninstaller, and the initial data in KORV/Client.
    void MakeSetupTree() {
        Write(setup_ + "/ang.txt", "The agreement.\r\n");
        Write(setup_ + "/KORV/korvane", "#!/bin/sh\nexit 0\n");
        fs::permissions(setup_ + "/KORV/korvane", fs::perms::owner_all);
        Write(setup_ + "/KORV/korvane-uninstall", "#!/bin/sh\nexit 0\n");
        Write(setup_ + "/KORV/KVCIE.DTA", CompanyFile("From the setup", 1));
        Write(setup_ + "/KORV/SOUNDS/NOTIFY1.WAV", "RIFF");
        Write(setup_ + "/KORV/HELP/INDEX.TXT", "help");
        Write(setup_ + "/KORV/Client/CLIENT.MDC", "initial accounts");
        Write(setup_ + "/KORV/Client/EXTRA/X.DAT", "x");
    }

    std::string dir_;
    std::string drive_;
    std::string setup_;
    std::optional<korv::test::FakeDesktop> desktop_;
};

} // namespace korv::setup::test
