// The engine's calls that need no initialisation or no player: the zero
// values before kmInitialize, time formatting and the decodability test.
// This program never calls kmInitialize, so the library stays uninitialised.
#include "MediaFixtures.h"
#include "kinemo/include/kinemo.h"

#include <gtest/gtest.h>

#include <memory>

#include <cstdlib>

namespace {

// The caller owns the returned text and releases it with free. Null is turned into a visible
// marker first, because building a wstring from a null pointer is undefined.
std::wstring Format(int32_t seconds)
{
    wchar_t* text = kmSecondToLoalTime(seconds);
    std::wstring result = text ? text : L"<null>";
    std::free(text);
    return result;
}

}  // namespace

TEST(EngineWithoutInitialize, EveryCallGivesItsZeroValue)
{
    // The window id and path are made up. The setters run before the getters, so the zeros read
    // below also show that nothing was kept, neither position 10 nor volume -500.
    kmAttach(0x1234);
    kmLoad(L"/nonexistent.avi");
    kmPlay();
    kmPause();
    kmStop();
    kmSetCurrentPosition(10);
    kmSeekToBegin();
    kmSeekToEnd();
    kmSetVolume(-500);
    kmPutFullMode(1);
    kmAdjustToWindow();
    kmUninitialize();
    EXPECT_EQ(kmGetPlayState(), KMPS_NOMEDIA);
    EXPECT_EQ(kmGetTotalTime(), 0);
    EXPECT_EQ(kmGetCurrentPosition(), 0);
    EXPECT_EQ(kmGetVolume(), 0);
    EXPECT_EQ(kmHandleGraphEvent(), 0);
    EXPECT_EQ(kmNotifyOwnerMessage(0x1234, KM_OWNER_PAINT, 0, 0), 0);
    kmQuit();
    EXPECT_EQ(kmGetPlayState(), KMPS_NOMEDIA);
}

TEST(SecondToLoalTime, FormatsHoursMinutesSeconds)
{
    // Negative input counts as zero, down to the smallest int32_t, which is written as a
    // subtraction because 2147483648 does not fit in an int. Hours are not wrapped into days and
    // may outgrow two digits: 360000 / 3600 is 100, and 2147483647 leaves 847 seconds after 596523
    // hours, which is 14:07.
    const struct {
        int32_t seconds;
        const wchar_t* text;
    } cases[] = {
        {0, L"00:00:00"},
        {-5, L"00:00:00"},
        {-2147483647 - 1, L"00:00:00"},
        {1, L"00:00:01"},
        {59, L"00:00:59"},
        {60, L"00:01:00"},
        {3599, L"00:59:59"},
        {3661, L"01:01:01"},
        {86399, L"23:59:59"},
        {360000, L"100:00:00"},
        {2147483647, L"596523:14:07"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.seconds), c.text) << c.seconds;
}

// The media are made once and shared by the suite's tests, which only read them.
class Decodability : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_media = std::make_unique<kmtest::MediaFolder>();
        const auto& m = *s_media;
        // This clip comes first because the unknown-codec file and the copy with the Chinese name
        // are both made from it.
        ASSERT_TRUE(kmtest::MakeMjpegAvi(m / "clip.avi", 10, 10));
        ASSERT_TRUE(kmtest::MakeAudioFirstAvi(m / "audio-first.avi"));
        ASSERT_TRUE(kmtest::MakeMp3(m / "tone.mp3"));
        ASSERT_TRUE(kmtest::MakeWmv(m / "clip.wmv"));
        // The helper returns false when it found no codec tag to replace; the copy would then
        // still decode and prove nothing.
        ASSERT_TRUE(kmtest::MakeUnknownCodecAvi(m / "clip.avi", m / "unknown-codec.avi"));
        kmtest::WriteBytes(m / "garbage.avi", kmtest::Garbage(64 * 1024));
        kmtest::WriteBytes(m / "empty.avi", "");
        // A folder with a media file's name: the path exists but there is no file to open.
        std::filesystem::create_directories(m / "folder.avi");
        std::filesystem::copy_file(m / "clip.avi", m / "阅览 室 clip.avi");
    }
    static void TearDownTestSuite() { s_media.reset(); }
    static bool Decodable(const std::string& name)
    {
        return kmIsFileCanBeDecoded(kmtest::Wide(*s_media / name).c_str()) != 0;
    }
    static std::unique_ptr<kmtest::MediaFolder> s_media;
};
std::unique_ptr<kmtest::MediaFolder> Decodability::s_media;

TEST_F(Decodability, JudgesTheFirstVideoStream)
{
    // missing.avi is never created, so it covers a path that does not exist.
    const struct {
        const char* name;
        bool decodable;
    } cases[] = {
        {"clip.avi", true},  // MJPEG
        {"clip.wmv", true},  // WMV2
        {"audio-first.avi", true},  // audio stream first, video second
        {"阅览 室 clip.avi", true},  // spaces and Chinese in the name
        {"tone.mp3", false},  // audio only
        {"unknown-codec.avi", false},  // video no installed decoder takes
        {"garbage.avi", false},       {"empty.avi", false}, {"folder.avi", false}, {"missing.avi", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Decodable(c.name), c.decodable) << c.name;
}

TEST_F(Decodability, RefusesNullAndEmptyPaths)
{
    EXPECT_EQ(kmIsFileCanBeDecoded(nullptr), 0);
    EXPECT_EQ(kmIsFileCanBeDecoded(L""), 0);
    // 0x110000 is one past the last Unicode code point, U+10FFFF, so this path has no valid UTF-8
    // form and must be answered with 0.
    const wchar_t badCodePoint[] = {0x110000, L'.', L'a', L'v', L'i', 0};
    EXPECT_EQ(kmIsFileCanBeDecoded(badCodePoint), 0);
}
