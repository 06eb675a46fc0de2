#include "common/TempDir.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileIo.h"
#include "platform/files/PendingFile.h"
#include "platform/profile/Profile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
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
    const char* kept[] = {"Storage/set.ini",
                          "Storage/.set.ini.tmp-Ab12",
                          "Storage/set.ini.tmp-Ab12Cd",
                          "Storage/Vedio/.hidden",
                          "Storage/Vedio/x.copy-abcdef.avi",
                          "Storage/.a.copy-ab_12c",
                          "Storage/Paper/.p.tmp-abcdefg"};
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

// A pipe takes and gives at most 64 KiB at a time: moving 3 MiB through one
// needs every short write and short read to be carried on.
TEST(FileIo, ReadAllAndWriteAllCarryOnOverShortTransfers)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string sent(3 << 20, '\0');
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = char(i * 7 + i / 4099);
    bool written = false;
    std::thread writer([&] {
        written = platform::files::writeAll(fds[1], sent.data(), sent.size());
        ::close(fds[1]);
    });
    std::string got(sent.size() + 100, '\0');  // more than will come: ends at the end
    const ssize_t n = platform::files::readAll(fds[0], got.data(), got.size());
    writer.join();
    ::close(fds[0]);
    EXPECT_TRUE(written);
    ASSERT_EQ(n, ssize_t(sent.size()));
    got.resize(size_t(n));
    EXPECT_TRUE(got == sent);

    // At an offset the bytes come from there and the position stays.
    TempDir dir;
    const auto file = dir.write("data", "0123456789");
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char part[4] = {};
    EXPECT_EQ(platform::files::readAll(fd, part, 4, 6), 4);
    EXPECT_EQ(std::string(part, 4), "6789");
    EXPECT_EQ(platform::files::readAll(fd, part, 4, 8), 2) << "short only at the end";
    EXPECT_EQ(platform::files::readAll(fd, part, 3), 3);
    EXPECT_EQ(std::string(part, 3), "012");
    ::close(fd);
    EXPECT_EQ(platform::files::readAll(-1, part, 3), -1);
    EXPECT_FALSE(platform::files::writeAll(-1, part, 3));
}

TEST(AtomicFile, CopiesStreamingAndRefusesWhatIsNoFile)
{
    TempDir dir;
    std::string big(2 * (1 << 20) + 12345, '\0');  // more than one copy buffer
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i % 251);
    const auto source = dir.write("source.bin", big);
    ::chmod(source.c_str(), 0640);
    const auto fresh = dir / "fresh.bin";
    ASSERT_TRUE(platform::files::copyFileAtomically(source, fresh));
    EXPECT_TRUE(TempDir::read(fresh) == big);
    struct stat st {};
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "a new copy takes the source's permissions";

    const auto kept = dir.write("kept.ini", "old");
    ::chmod(kept.c_str(), 0600);
    ASSERT_TRUE(platform::files::copyFileAtomically(fresh, kept));
    EXPECT_TRUE(TempDir::read(kept) == big);
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a replaced file keeps its own";

    // A folder, a pipe or nothing at all is no source: the target stays.
    const auto target = dir.write("target.ini", "stays");
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    for (const char* name : {"folder", "pipe", "missing"}) {
        EXPECT_FALSE(platform::files::copyFileAtomically(dir / name, target)) << name;
        EXPECT_EQ(TempDir::read(target), "stays") << name;
    }
    EXPECT_EQ(filesIn(dir.path()), 6u) << "no temporary file left behind";
}

TEST(AtomicFile, NewFilesTakeTheModeAskedFor)
{
    TempDir dir;
    const auto cache = dir / "entry.wimg";
    ASSERT_TRUE(writeFileAtomically(cache, "picture", {.bFlush = false, .newFileMode = 0600}));
    EXPECT_EQ(TempDir::read(cache), "picture");
    struct stat st {};
    ASSERT_EQ(::stat(cache.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::chmod(cache.c_str(), 0644);
    ASSERT_TRUE(writeFileAtomically(cache, "again", {.bFlush = false, .newFileMode = 0600}));
    ASSERT_EQ(::stat(cache.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "a replaced file keeps its own";
    EXPECT_EQ(TempDir::read(cache), "again");
}

}  // namespace
