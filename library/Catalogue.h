#pragma once

#include <QString>
#include <QStringList>
#include <span>

// The content catalogue: the Storage folder tree, its categories and the
// places of the settings files. The folder tree itself is the catalogue;
// nothing here is cached.

// The main window's current category.
enum Category {
    CAT_PAPER = 0,
    CAT_ARTICLE = 1,
    CAT_VIDEO = 2,
    CAT_PICTURE = 3,
    CAT_FLASH = 4,
    CAT_AR = 6,
};

namespace catalogue {

// Folder names under the program folder; the letter case is part of the name.
inline const QString kStorage = QStringLiteral("Storage");
inline const QString kArticle = QStringLiteral("Article");
inline const QString kVideo = QStringLiteral("Vedio");
inline const QString kPicture = QStringLiteral("Picture");
inline const QString kFlash = QStringLiteral("Flash");
inline const QString kPaper = QStringLiteral("Paper");
inline const QString kCollage = QStringLiteral("Collage");

// Item images of the tree's image list.
enum ItemImage {
    IMAGE_FOLDER = 0,
    IMAGE_PAPER = 1,
    IMAGE_PDF = 2,
    IMAGE_VIDEO = 3,
    IMAGE_FLASH = 4,
    IMAGE_PICTURE = 5,  // never inserted: the picture tree lists folders only
};

struct CategoryInfo {
    Category code;
    QString key;  // the category's folder under Storage; empty for newspapers
    QString rootCaption;  // caption of the tree's root item
    int itemImage;  // image of the category's file items
    QStringList extensions;  // without dots, in matching order
    bool listsFiles;  // false for pictures: only album folders are listed
};

// The five content categories, in code order (the AR program has none).
std::span<const CategoryInfo> categories();

// The entry of `code`, or nullptr for CAT_AR and unknown codes.
const CategoryInfo* categoryInfo(int code);

// True when `fileName` ends with one of `extensions`, compared without
// regard to the case of A-Z. The entries carry no dot, so "xpdf" matches
// "pdf" and "notes.pdf.bak" does not.
bool MatchesExtension(const QString& fileName, const QStringList& extensions);

inline const QString kPasswordFile = QStringLiteral("Password.dat");
inline const QString kPaperSection = QStringLiteral("NewsPapers");

// The newspaper home page, relative to the program folder.
inline const QString kHomePage = QStringLiteral("/Storage/Paper/Wendmark办公指南/index.htm");
inline const QString kHomeCaption = QStringLiteral("主页");

// Where content is. Every content path is resolved from one folder, the
// program folder (the executable's), never from the current directory:
// loader and render threads resolve paths while the window runs.
QString ContentRoot();
// Puts `folder` in the program folder's place (tests and benchmarks run on
// a content tree of their own); an empty folder restores the program folder.
void SetContentRoot(const QString& folder);

// "<root>/Storage", the root of the category scans.
QString StorageRoot();
// A category's folder "<root>/Storage/<key>"; empty for newspapers, AR and
// unknown codes.
QString CategoryFolder(int code);
QString PaperIni();  // <root>/Storage/Paper/paper.ini
QString SetIni();  // <root>/Storage/set.ini
QString PasswordFile();  // <root>/Password.dat
QString HomePage();  // <root> + kHomePage

// A content path as the tree hands it out ("./Storage/Article/x.pdf", or
// "Storage/...") under ContentRoot(); an absolute path stays as it is.
QString ResolvePath(const QString& path);

// The online flag as start-up derives it from set.ini: UNNET = 0 means
// online (1); any other value, a missing key or a missing file means
// offline (0).
int ReadOnlineFlag(const QString& setIni);

// Offline newspapers: the local mirror page of a caption from the built-in
// table, relative to the program folder, or an empty string.
struct MirrorEntry {
    QString caption;
    QString page;
};
std::span<const MirrorEntry> mirrorTable();
QString MirrorPage(const QString& caption);

// The page an offline newspaper opens: its mirror page when the caption is in
// the table; for an address starting with "\" or "/", that page under the
// program folder (the file keeps Windows separators, the page is a path);
// otherwise the address itself, or `fallback` when the address is empty.
QString OfflinePaperTarget(const QString& caption, const QString& address, const QString& fallback);

}  // namespace catalogue
