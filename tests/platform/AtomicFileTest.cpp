#include "common/TempDir.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/PendingFile.h"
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
        // What the next start does: nothing but the file is left.
        platform::files::removeStaleTemporaries(dir.path());
        ASSERT_EQ(filesIn(dir.path()), 1u) << "round " << round;
    }
}

// While a file is written it has no name in the folder; it appears whole.
TEST(PendingFile, IsInvisibleUntilPublished)
{
    TempDir dir;
    for (const char* name : {"new.ini", "old.ini"}) {
        SCOPED_TRACE(name);
        if (std::string(name) == "old.ini")
            dir.write(name, "old");
        const size_t before = filesIn(dir.path());
        platform::files::PendingFile pending(dir / name, "copy", 0644);
        ASSERT_TRUE(pending.valid());
        ASSERT_EQ(::write(pending.fd(), "new", 3), 3);
        EXPECT_EQ(filesIn(dir.path()), before);
        ASSERT_TRUE(pending.publish());
        EXPECT_EQ(TempDir::read(dir / name), "new");
        EXPECT_EQ(filesIn(dir.path()), 1u + (std::string(name) == "old.ini"));
    }
}

// A name of the longest length a folder allows still gets its temporary.
TEST(PendingFile, LongestNamesCanBeReplaced)
{
    TempDir dir;
    const std::string name(255, 'n');
    dir.write(name, "old");
    ASSERT_TRUE(writeFileAtomically(dir / name, "new"));
    EXPECT_EQ(TempDir::read(dir / name), "new");
    EXPECT_EQ(filesIn(dir.path()), 1u);
}

// Start-up clean-up removes exactly what a killed writer leaves, at any
// depth, and nothing else: not a look-alike, not a link, not a folder.
TEST(PendingFile, StaleTemporariesAreRemovedAndNothingElse)
{
    TempDir dir;
    const char* stale[] = {"Storage/.set.ini.tmp-Ab12Cd", "Storage/Vedio/Trip/.big b.avi.copy-x9Y8z7",
                           "Storage/Picture/a/b/c/.p.jpg.copy-000000"};
    const char* kept[] = {"Storage/set.ini", "Storage/.set.ini.tmp-Ab12", "Storage/set.ini.tmp-Ab12Cd",
                          "Storage/Vedio/.hidden", "Storage/Vedio/x.copy-abcdef.avi",
                          "Storage/.a.copy-ab_12c", "Storage/Paper/.p.tmp-abcdefg"};
    for (const char* rel : stale)
        dir.write(rel, "half");
    for (const char* rel : kept)
        dir.write(rel, "keep");
    std::filesystem::create_directories(dir / "Storage/.dir.copy-abcdef");
    std::filesystem::create_symlink(dir / "Storage/set.ini", dir / "Storage/.l.tmp-abcdef");
    std::filesystem::create_symlink("..", dir / "Storage/Vedio/loop");
    EXPECT_EQ(platform::files::removeStaleTemporaries(dir / "Storage"), 3);
    for (const char* rel : stale)
        EXPECT_FALSE(std::filesystem::exists(dir / rel)) << rel;
    for (const char* rel : kept)
        EXPECT_EQ(TempDir::read(dir / rel), "keep") << rel;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Storage/.dir.copy-abcdef"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "Storage/.l.tmp-abcdef"));
    EXPECT_EQ(platform::files::removeStaleTemporaries(dir / "Missing"), 0);
}

}  // namespace
