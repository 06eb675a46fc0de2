#include "common/TempDir.h"
#include "platform/files/AtomicFile.h"
#include "platform/profile/Profile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using platform::files::setRenameFunctionForTesting;
using platform::files::writeFileAtomically;

namespace {

size_t filesIn(const std::filesystem::path& folder)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

TEST(AtomicFile, AFailedRenameLeavesTheOldFileAndNoLitter)
{
    TempDir dir;
    const auto file = dir.write("set.ini", "[UNNET]\nUNNET=1\n");
    setRenameFunctionForTesting([](const char*, const char*) { return -1; });
    const bool written = platform::profile::writeString("UNNET", "UNNET", "0", dir.qpath("set.ini"));
    setRenameFunctionForTesting(nullptr);
    EXPECT_FALSE(written);
    EXPECT_EQ(TempDir::read(file), "[UNNET]\nUNNET=1\n");
    EXPECT_EQ(filesIn(dir.path()), 1u) << "the temporary file must be removed";
}

TEST(AtomicFile, KeepsPermissionsAndFollowsLinks)
{
    TempDir dir;
    const auto real = dir.write("real.ini", "old");
    std::filesystem::permissions(real, std::filesystem::perms(0640));
    std::filesystem::create_symlink(real, dir / "link.ini");
    ASSERT_TRUE(writeFileAtomically(dir / "link.ini", "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
    EXPECT_EQ(TempDir::read(real), "new");
    EXPECT_EQ(std::filesystem::status(real).permissions(), std::filesystem::perms(0640));
}

// A writer killed at random moments while it rewrites the file: every time,
// the file holds one whole version or the other.
TEST(AtomicFile, AKilledWriterNeverLeavesHalfAFile)
{
    TempDir dir;
    const std::string a(2 << 20, 'a');
    const std::string b(2 << 20, 'b');
    const auto file = dir / "big.ini";
    ASSERT_TRUE(writeFileAtomically(file, a));
    for (int round = 0; round < 20; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i)
                writeFileAtomically(file, (i % 2) ? a : b);
        }
        ::usleep(static_cast<useconds_t>(2000 + round * 1500));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const std::string now = TempDir::read(file);
        ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
    }
}

}  // namespace
