#include "common/TempDir.h"
#include "platform/files/Paths.h"

#include <gtest/gtest.h>

using namespace platform::files;

namespace {

TEST(Paths, FileNamesRoundTripWhetherOrNotTheyAreUtf8)
{
    const std::vector<std::string> names = {"plain.pdf",
                                            "with space.pdf",
                                            "\xE6\x96\x87\xE7\xAB\xA0.pdf" /* 文章 */,
                                            "latin1-\xE9t\xE9.pdf",
                                            "cut-\xE6\x96.pdf",
                                            "\xFF\xFE",
                                            "surrogate-\xED\xA0\x80.pdf",
                                            "emoji-\xF0\x9F\x93\xB0.pdf"};
    TempDir dir;
    for (const std::string& name : names) {
        const QString text = fromPath(std::filesystem::path(name));
        EXPECT_EQ(toPath(text).native(), name);
        dir.write(name, "x");
    }
    // Listing a folder and opening what was listed finds every file.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const QString listed = fromPath(entry.path());
        EXPECT_TRUE(std::filesystem::exists(toPath(listed))) << entry.path();
    }
    EXPECT_EQ(fromPath(std::filesystem::path("\xE6\x96\x87\xE7\xAB\xA0.pdf")), QStringLiteral("文章.pdf"));
    EXPECT_EQ(displayName(fromPath(std::filesystem::path("a\xFF"
                                                         "b"))),
              QStringLiteral("a\uFFFDb"));
}

TEST(Paths, ProgramFolderIsTheExecutablesFolder)
{
    const QString folder = programFolder();
    EXPECT_FALSE(folder.endsWith(u'/'));
    EXPECT_TRUE(std::filesystem::exists(toPath(folder + "/test_profile")));
}

}  // namespace
