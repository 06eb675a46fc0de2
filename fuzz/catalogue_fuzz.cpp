// The catalogue's name rules on any file name: the extension match of every
// category against a plain reading of the rule (the name ends with the
// extension, only A-Z folded), and the category table lookup on any code.
//
// Input: one byte picking the category code, then the name (UTF-8, or raw
// UTF-16 when the code byte's top bit is set, so unpaired surrogates from
// undecodable file names are covered too).

#include "FuzzSupport.h"
#include "library/Catalogue.h"

#include <cstdint>

namespace {

char16_t Fold(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

bool EndsWith(const QString& name, const QString& ext)
{
    if (ext.isEmpty() || ext.size() > name.size())
        return false;
    const QString tail = name.right(ext.size());
    for (qsizetype i = 0; i < ext.size(); ++i) {
        if (Fold(tail.at(i).unicode()) != Fold(ext.at(i).unicode()))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int code = int(data[0] & 0x7F) - 8;
    QString name;
    if (data[0] & 0x80)
        name = QString(reinterpret_cast<const QChar*>(data + 1), qsizetype((size - 1) / 2));
    else
        name = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const catalogue::CategoryInfo* info = catalogue::categoryInfo(code);
    const bool known =
        code == CAT_PAPER || code == CAT_ARTICLE || code == CAT_VIDEO || code == CAT_PICTURE || code == CAT_FLASH;
    FUZZ_REQUIRE((info != nullptr) == known);
    if (info)
        FUZZ_REQUIRE(info->code == code);

    for (const catalogue::CategoryInfo& category : catalogue::categories()) {
        bool expected = false;
        for (const QString& ext : category.extensions)
            expected = expected || EndsWith(name, ext);
        FUZZ_REQUIRE(catalogue::MatchesExtension(name, category.extensions) == expected);
        // Matching is by ending only: what comes before it never matters.
        if (expected)
            FUZZ_REQUIRE(catalogue::MatchesExtension(QStringLiteral("x") + name, category.extensions));
    }
    // Swapping the case of A-Z never changes a match.
    QString swapped = name;
    for (QChar& c : swapped) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
        else if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    }
    for (const catalogue::CategoryInfo& category : catalogue::categories())
        FUZZ_REQUIRE(catalogue::MatchesExtension(swapped, category.extensions)
                     == catalogue::MatchesExtension(name, category.extensions));
    return 0;
}
