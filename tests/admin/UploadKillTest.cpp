// An upload copy killed at random moments: after the next start's clean-up
// every file under its real name is whole and no temporary is left.
#include "common/TempDir.h"
#include "platform/files/PendingFile.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

pid_t StartCopy(const fs::path& from, const fs::path& to)
{
    const std::string program = FOLIVAR_UPLOAD_CHILD;
    std::string a = from.string(), b = to.string();
    char* argv[] = {const_cast<char*>(program.c_str()), a.data(), b.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    return pid;
}

int Wait(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST(UploadKill, AKilledCopyLeavesOnlyWholeFiles)
{
    TempDir dir;
    // Several files, large enough that a copy takes a while, each with its
    // own content so a mix-up would show.
    std::vector<fs::path> sources;
    for (int i = 0; i < 6; ++i) {
        std::string bytes(size_t(2 + i) << 20, char('a' + i));
        for (size_t k = 0; k < bytes.size(); k += 4096)
            bytes[k] = char(k / 4096 % 251);
        sources.push_back(
            dir.write("Src/Clips/sub" + std::to_string(i % 2) + "/clip" + std::to_string(i) + ".avi", bytes));
    }
    const fs::path storage = dir / "Kiosk/Storage/Vedio";
    fs::create_directories(storage);

    // One whole run tells how long a copy takes here.
    const auto start = std::chrono::steady_clock::now();
    const pid_t first = StartCopy(dir / "Src/Clips", storage);
    ASSERT_GT(first, 0);
    const int firstStatus = Wait(first);
    ASSERT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0) << firstStatus;
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    fs::remove_all(storage / "Clips");

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<long long> moment(0, whole.count());
    int leftBeforeCleanUp = 0;
    int cutShort = 0;  // rounds that started from nothing and ended with files missing
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        const pid_t child = StartCopy(dir / "Src/Clips", storage);
        ASSERT_GT(child, 0);
        ::usleep(useconds_t(moment(random)));
        ::kill(child, SIGKILL);
        Wait(child);

        for (const auto& e : fs::recursive_directory_iterator(storage))
            leftBeforeCleanUp += platform::files::isPendingFileName(e.path().filename().string());
        // What the kiosk does when it starts again.
        platform::files::removeStaleTemporaries(dir / "Kiosk/Storage");
        size_t files = 0;
        for (const auto& e : fs::recursive_directory_iterator(storage)) {
            if (e.is_directory())
                continue;
            ++files;
            const fs::path rel = fs::relative(e.path(), storage / "Clips");
            ASSERT_EQ(TempDir::read(e.path()), TempDir::read(dir / "Src/Clips" / rel)) << rel;
        }
        cutShort += round % 2 == 0 && files < sources.size();
        // Every other round starts from nothing, the others replace.
        if (round % 2)
            fs::remove_all(storage / "Clips");
    }
    // Reported, not required: with unnamed temporaries a kill leaves at most
    // one name, in the instant between naming and renaming.
    RecordProperty("TemporariesLeftBeforeCleanUp", leftBeforeCleanUp);
    RecordProperty("RoundsCutShort", cutShort);
    EXPECT_LE(leftBeforeCleanUp, 2);
}

}  // namespace
