/*
 * Keeps numbered content trees in the gen folder and marks the shown and the previous one with two
 * symbolic links. The links are read back from disk on each call, so an object remembers nothing
 * but the state folder. PointLink writes both links and LinkedNumber reads them, and the two must
 * agree on the relative form of the target. Switch and Rollback move Storage first and Previous
 * second; Prune spares what the links name.
 */
#include "sync/Generations.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace contentsync {

namespace {

// Eighteen digits at most: the largest value, 999999999999999999, still fits a long long, so the
// sum below cannot overflow. Signs, spaces and empty text give nullopt.
std::optional<long long> NumberOf(const std::string& text)
{
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    long long n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

QString ErrorText(const std::string& what, int err)
{
    return QString::fromStdString(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
}

}  // namespace

Generations::Generations(fs::path state) : m_state(std::move(state)) {}

fs::path Generations::GenPath(long long n) const
{
    return m_state / "gen" / std::to_string(n);
}

fs::path Generations::BuildPath(long long n) const
{
    return m_state / "gen" / (".build-" + std::to_string(n));
}

fs::path Generations::TempPath(long long n) const
{
    return m_state / "gen" / (".tmp-" + std::to_string(n));
}

// For a link to gen/12 the text after the four-character prefix is 12, and gen/12 must exist as a
// folder. An absolute target, a partial name such as gen/.build-3 or a dangling link gives
// nullopt.
std::optional<long long> Generations::LinkedNumber(const fs::path& link) const
{
    std::error_code ec;
    const fs::path target = fs::read_symlink(link, ec);
    if (ec)
        return std::nullopt;
    const std::string text = target.string();
    if (text.rfind("gen/", 0) != 0)
        return std::nullopt;
    const auto n = NumberOf(text.substr(4));
    if (!n || !fs::is_directory(GenPath(*n), ec))
        return std::nullopt;
    return n;
}

std::optional<long long> Generations::Current() const
{
    return LinkedNumber(StorageLink());
}

std::optional<long long> Generations::Previous() const
{
    return LinkedNumber(m_state / "Previous");
}

// Partial names lose their prefix first, so leftovers count too: with 3, 5 and .tmp-7 in the
// folder the answer is 8. An empty or missing folder gives 1.
long long Generations::NextNumber() const
{
    long long next = 1;
    std::error_code ec;
    for (fs::directory_iterator it(m_state / "gen", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        for (const char* prefix : {".build-", ".tmp-"}) {
            if (name.rfind(prefix, 0) == 0)
                name = name.substr(std::char_traits<char>::length(prefix));
        }
        if (const auto n = NumberOf(name); n && *n >= next)
            next = *n + 1;
    }
    return next;
}

int Generations::RemovePartial()
{
    int removed = 0;
    std::error_code ec;
    for (const char* link : {"Storage.new", "Previous.new"}) {
        // Removes the link itself, not the generation it points to; a missing link returns false
        // and is not counted.
        if (fs::remove(m_state / link, ec))
            ++removed;
    }
    // Paths are gathered before deleting, so the folder does not change under the iterator.
    std::vector<fs::path> partial;
    for (fs::directory_iterator it(m_state / "gen", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(".build-", 0) == 0 || name.rfind(".tmp-", 0) == 0)
            partial.push_back(it->path());
    }
    for (const fs::path& path : partial) {
        std::error_code removeError;
        if (fs::remove_all(path, removeError) != static_cast<std::uintmax_t>(-1))
            ++removed;
    }
    return removed;
}

bool Generations::AdoptPlainFolder(QString& error)
{
    std::error_code ec;
    const fs::path storage = StorageLink();
    // is_directory follows links, so the link test is needed too: a Storage that is already a link
    // would otherwise be moved as if it were a plain folder.
    if (fs::is_symlink(storage, ec) || !fs::is_directory(storage, ec))
        return true;
    const long long n = NextNumber();
    fs::create_directories(m_state / "gen", ec);
    // The one moment the kiosk may find no Storage: between these two
    // calls, once in a station's life.
    if (::rename(storage.c_str(), GenPath(n).c_str()) != 0) {
        error = ErrorText("cannot move " + storage.string(), errno);
        return false;
    }
    double micros = 0;
    return PointLink(storage, n, &micros, error);
}

// The new link is made under a spare name and renamed over the old one, so the link's name is not
// absent in between. symlink(2) refuses an existing name, hence the unlink of a leftover first.
bool Generations::PointLink(const fs::path& link, long long n, double* renameMicros, QString& error)
{
    const fs::path fresh = link.string() + ".new";
    // Relative to the link's own folder, so the links still hold if the state folder is moved.
    const std::string target = "gen/" + std::to_string(n);
    ::unlink(fresh.c_str());
    if (::symlink(target.c_str(), fresh.c_str()) != 0) {
        error = ErrorText("cannot make the link " + fresh.string(), errno);
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    const int rc = ::rename(fresh.c_str(), link.c_str());
    const auto end = std::chrono::steady_clock::now();
    if (rc != 0) {
        error = ErrorText("cannot switch " + link.string(), errno);
        ::unlink(fresh.c_str());
        return false;
    }
    if (renameMicros)
        *renameMicros = std::chrono::duration<double, std::micro>(end - start).count();
    SyncStateFolder();
    return true;
}

bool Generations::Switch(long long n, double& renameMicros, QString& error)
{
    // Read before the link moves; afterwards Current() would answer n and the old number would be
    // lost.
    const auto shown = Current();
    if (!PointLink(StorageLink(), n, &renameMicros, error))
        return false;
    // Switching to the generation already shown leaves Previous alone, or both links would name
    // the same tree.
    if (shown && *shown != n)
        return PointLink(m_state / "Previous", *shown, nullptr, error);
    return true;
}

bool Generations::Rollback(QString& error)
{
    // Both numbers are taken before either link changes. With Storage on 8 and Previous on 7 it
    // ends with 7 and 8, so a second rollback undoes the first.
    const auto shown = Current();
    const auto previous = Previous();
    if (!previous) {
        error = QStringLiteral("there is no previous generation to go back to");
        return false;
    }
    double micros = 0;
    if (!PointLink(StorageLink(), *previous, &micros, error))
        return false;
    if (shown)
        return PointLink(m_state / "Previous", *shown, nullptr, error);
    return true;
}

int Generations::Prune()
{
    const auto shown = Current();
    const auto previous = Previous();
    std::vector<fs::path> old;
    std::error_code ec;
    for (fs::directory_iterator it(m_state / "gen", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // Partial names yield no number and are left to RemovePartial.
        const auto n = NumberOf(it->path().filename().string());
        if (n && n != shown && n != previous)
            old.push_back(it->path());
    }
    int removed = 0;
    for (const fs::path& path : old) {
        std::error_code removeError;
        if (fs::remove_all(path, removeError) != static_cast<std::uintmax_t>(-1))
            ++removed;
    }
    return removed;
}

void Generations::SyncStateFolder() const
{
    // The switch is a change of the state folder; make it survive a power cut.
    const int fd = ::open(m_state.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace contentsync
