// paper.ini as the newspaper tree and the offline opening read it: every
// caption the tree lists is found again by its own name, and the page an
// offline newspaper opens is its mirror page, a page under the program
// folder for a local address, or the address itself.
//
// Input: the bytes of paper.ini.

#include "FuzzSupport.h"
#include "library/Catalogue.h"
#include "platform/files/Paths.h"
#include "platform/profile/Profile.h"

#include <cstdint>

namespace {
const fuzz::ScratchFolder g_scratch;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace profile = platform::profile;
    const auto path = g_scratch.File("paper.ini");
    fuzz::WriteBytes(path, reinterpret_cast<const char*>(data), size);
    const QString ini = QString::fromStdString(path.string());
    const QString program = platform::files::programFolder();
    const QString fallback = QStringLiteral("\x01tree-path");
    const QString missing = QStringLiteral("\x01missing");

    // The tree's reading: captions are the part before "=" of each entry.
    const QStringList entries = profile::readSection(catalogue::kPaperSection, 6000, ini);
    int checked = 0;
    for (const QString& entry : entries) {
        const qsizetype eq = entry.indexOf(u'=');
        if (eq < 0)
            continue;  // an entry without "=" (or one cut inside its caption) opens nothing
        const QString caption = entry.left(eq);
        const QString address = profile::readString(catalogue::kPaperSection, caption, missing, 1000, ini);
        FUZZ_REQUIRE(address != missing);
        FUZZ_REQUIRE(address.size() <= 999);

        const QString target = catalogue::OfflinePaperTarget(caption, address, fallback);
        const QString mirror = catalogue::MirrorPage(caption);
        if (!mirror.isEmpty()) {
            FUZZ_REQUIRE(target == program + mirror);
        } else if (address.startsWith(u'\\') || address.startsWith(u'/')) {
            FUZZ_REQUIRE(target.startsWith(program + u'/'));
            FUZZ_REQUIRE(!target.contains(u'\\'));
            FUZZ_REQUIRE(target.size() == program.size() + address.size());
        } else {
            FUZZ_REQUIRE(target == (address.isEmpty() ? fallback : address));
        }
        if (++checked == 64)
            break;
    }
    return 0;
}
