// Fills the content tree from 10,000 matching files in 500 nested folders
// and compares the time with `find` listing the same tree, in one run.
//   bench_tree_fill [files] [folders]
#include "common/EventWait.h"
#include "common/TempDir.h"
#include "library/CFileTreeCtrl.h"
#include "library/LoaderState.h"
#include "library/Catalogue.h"
#include "platform/files/Paths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>
#include <filesystem>
#include <fstream>

using library::CFileTreeCtrl;

namespace fs = std::filesystem;

namespace {

// 500 folders, five levels deep in a small fan-out, with the files spread
// evenly; a few non-matching files and empty folders besides.
void makeTree(const fs::path& root, int files, int folders)
{
    std::vector<fs::path> dirs;
    for (int i = 0; i < folders; ++i) {
        fs::path dir = root / "Storage" / "Article";
        for (int level = 0, n = i; level < 4; ++level, n /= 5)
            dir /= "d" + std::to_string(n % 5) + "_" + std::to_string(level);
        dir /= "leaf" + std::to_string(i);
        fs::create_directories(dir);
        dirs.push_back(dir);
    }
    for (int i = 0; i < files; ++i) {
        std::ofstream(dirs[static_cast<size_t>(i % folders)] / ("文章 " + std::to_string(i) + ".pdf")) << "x";
        if (i % 50 == 0)
            std::ofstream(dirs[static_cast<size_t>(i % folders)] / ("notes" + std::to_string(i) + ".txt")) << "x";
    }
}

double timeFind(const fs::path& root)
{
    QElapsedTimer t;
    t.start();
    QProcess find;
    find.start("find", {QString::fromStdString((root / "Storage" / "Article").string()), "-iname", "*pdf"});
    find.waitForFinished(-1);
    const QByteArray out = find.readAllStandardOutput();
    const double seconds = t.nsecsElapsed() / 1e9;
    std::printf("find listed %lld files\n", static_cast<long long>(out.count('\n')));
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int folders = argc > 2 ? std::atoi(argv[2]) : 500;

    const TempDir folder("folivar-tree-bench");
    const fs::path root = folder.path();
    makeTree(root, files, folders);
    catalogue::SetContentRoot(platform::files::fromPath(root));

    CFileTreeCtrl tree;
    tree.InitTree();
    tree.resize(360, 800);
    // Warm the file system cache for both, then take the best of three.
    timeFind(root);
    double bestFind = 1e9, bestFill = 1e9;
    for (int round = 0; round < 3; ++round) {
        bestFind = std::min(bestFind, timeFind(root));
        QElapsedTimer t;
        t.start();
        tree.FillCategory(catalogue::kArticle, {"pdf"});
        bestFill = std::min(bestFill, t.nsecsElapsed() / 1e9);
    }
    std::printf("tree items for files: %lld\n", static_cast<long long>(tree.Content().Files().size()));
    std::printf("find: %.3f s\nfill: %.3f s\nratio fill/find: %.2f (goal <= 3)\n", bestFind, bestFill,
                bestFill / bestFind);
    // The first article's loader holds the tree; it ends within its time-out.
    if (!eventwait::Until([] { return !library::IsPdfLoading(); }, 30000))
        std::printf("the article loader did not end\n");
    return 0;
}
