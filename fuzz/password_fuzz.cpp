// The password file's first-line reader on any file: it always reads, and
// gives the bytes before the first line feed, without a leading UTF-8
// byte-order mark and one trailing carriage return, however the line falls
// across the reader's blocks.
//
// Input: the bytes of Password.dat.

#include "FuzzSupport.h"
#include "admin/PasswordFile.h"

#include <cstdint>

namespace {

const fuzz::ScratchFolder g_scratch;

// A missing file means "no password"; a folder is a password file that
// cannot be read. Checked once.
const bool g_fixedCases = [] {
    QByteArray line;
    FUZZ_REQUIRE(admin::ReadPasswordFirstLine(g_scratch.File("none.dat"), line) == admin::PasswordFile::Missing);
    std::filesystem::create_directories(g_scratch.File("folder.dat"));
    FUZZ_REQUIRE(admin::ReadPasswordFirstLine(g_scratch.File("folder.dat"), line) == admin::PasswordFile::Unreadable);
    return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto path = g_scratch.File("Password.dat");
    fuzz::WriteBytes(path, reinterpret_cast<const char*>(data), size);
    QByteArray line = "stale";
    FUZZ_REQUIRE(admin::ReadPasswordFirstLine(path, line) == admin::PasswordFile::Read);

    QByteArray expected(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype lf = expected.indexOf('\n');
    if (lf >= 0)
        expected.truncate(lf);
    if (expected.startsWith("\xEF\xBB\xBF"))
        expected.remove(0, 3);
    if (expected.endsWith('\r'))
        expected.chop(1);
    FUZZ_REQUIRE(line == expected);
    return 0;
}
