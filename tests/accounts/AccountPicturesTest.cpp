// An account's picture and document replaced whole: a save cut short at any point leaves the old file.
#include "accounts/AccountPictures.h"
#include "platform/DurableFile.h"
#include "platform/KillPoints.h"
#include "tests/util/Processes.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>

namespace korv {
namespace {

// Checks that replacing an account's picture or document either takes effect whole or leaves the
// old file byte for byte. Each test stores a first version, breaks the next save, and reads the
// file back from its final path. The break comes from a kill point in a forked child or from a
// rename hook that returns an error number. The hook outlives a single save, so it is cleared
// after use and again in TearDown, which also covers a test that ended early.
class AccountPicturesTest : public test::TempDataRoot {
protected:
    void TearDown() override {
        platform::SetRenameHookForTests({});
        TempDataRoot::TearDown();
    }
};

TEST_F(AccountPicturesTest, ASaveCutShortLeavesTheOldPicture) {
    // The length is given because it must match the bytes exactly: two marker bytes, thirteen of
    // text and two more make 17.
    const std::string oldJpeg("\xFF\xD8 old picture \xFF\xD9", 17);
    const std::string newJpeg = std::string("\xFF\xD8", 2) + std::string(200000, 'n') + "\xFF\xD9";
    enum class Cut { KilledBeforeItsPlace, RenameRefused };
    struct Case {
        const char* name;
        Cut cut;
    };
    const Case cases[] = {{"killed once written", Cut::KilledBeforeItsPlace}, {"rename refused", Cut::RenameRefused}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Saving the old picture again gives each case the same starting point, whatever the case
        // before it left.
        ASSERT_TRUE(SavePicture("1234", 2, oldJpeg).ok());
        if (c.cut == Cut::KilledBeforeItsPlace) {
            const pid_t child = test::ForkChild([&] {
                // Armed inside the child, so the kill ends that process and not the test. If the
                // point is not reached, the child returns 0 and the signal check below fails.
                platform::ArmKillPoint("durable.staged");
                (void)SavePicture("1234", 2, newJpeg);
                return 0; // not killed
            });
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child reached its kill point";
        } else {
            platform::SetRenameHookForTests([](const std::string&, const std::string&) { return ENOSPC; });
            EXPECT_FALSE(SavePicture("1234", 2, newJpeg).ok());
            platform::SetRenameHookForTests({});
        }
        EXPECT_EQ(test::ReadFileBytes(PicturePath("1234", 2)), oldJpeg);
    }
    // And a save that ends replaces it whole.
    ASSERT_TRUE(SavePicture("1234", 2, newJpeg).ok());
    EXPECT_EQ(test::ReadFileBytes(PicturePath("1234", 2)), newJpeg);
}

TEST_F(AccountPicturesTest, ADocumentCopyCutShortLeavesTheOldDocument) {
    const std::string picked = root_ + "/picked.pdf";
    // Three whole blocks and seven bytes make the copy loop run several times and end on a partial
    // block.
    std::ofstream(picked, std::ios::binary) << std::string(3 * kPdfCopyBlock + 7, 'p');
    ASSERT_TRUE(ImportPdf("1234", picked).ok());
    EXPECT_EQ(test::ReadFileBytes(PdfPath("1234")), std::string(3 * kPdfCopyBlock + 7, 'p'));

    // The second document differs in both content and length, so a partly overwritten or truncated
    // target could not pass for the old one.
    std::ofstream(picked, std::ios::binary | std::ios::trunc) << std::string(kPdfCopyBlock + 1, 'q');
    platform::SetRenameHookForTests([](const std::string&, const std::string&) { return EIO; });
    EXPECT_FALSE(ImportPdf("1234", picked).ok());
    platform::SetRenameHookForTests({});
    EXPECT_EQ(test::ReadFileBytes(PdfPath("1234")), std::string(3 * kPdfCopyBlock + 7, 'p'));
    // A single directory entry means that the failed copy left no staged file beside the document.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(PdfPath("1234")).parent_path()),
                            std::filesystem::directory_iterator{}),
              1);
}

} // namespace
} // namespace korv
