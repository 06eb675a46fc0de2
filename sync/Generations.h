#pragma once

#include <QString>
#include <filesystem>
#include <optional>

namespace contentsync {

// The generations of the station's content under the state folder:
//
//   Storage  -> gen/<n>   the tree the kiosk shows (a relative symbolic link)
//   Previous -> gen/<m>   the tree before it, kept for rolling back
//   gen/<n>               complete generations, never changed once switched to
//   gen/.build-<k>        a generation being built, with its temporaries in
//   gen/.tmp-<k>          gen/.tmp-<k>; both are partial work of a sync that
//                         did not finish when found by the next one
//
// Switching replaces the Storage link with one rename(2), so a reader that
// resolves the link sees either the old tree or the new one.
class Generations final {
public:
    explicit Generations(std::filesystem::path state);

    const std::filesystem::path& StateFolder() const { return m_state; }
    std::filesystem::path StorageLink() const { return m_state / "Storage"; }
    std::filesystem::path GenPath(long long n) const;
    std::filesystem::path BuildPath(long long n) const;
    std::filesystem::path TempPath(long long n) const;

    // The generation a link names; nullopt when it is missing or names
    // anything but gen/<n>.
    std::optional<long long> Current() const;
    std::optional<long long> Previous() const;

    // One above every number in use under gen/, complete or partial.
    long long NextNumber() const;

    // Removes partial generations and half-made links of an interrupted
    // run; the number of entries removed.
    int RemovePartial();

    // A Storage that is still a plain folder (a station that had its content
    // copied by hand) becomes generation `n` and Storage a link to it.
    // True when there was nothing to adopt or adopting worked.
    bool AdoptPlainFolder(QString& error);

    // Makes gen/<n> the shown tree and the one shown until now the previous
    // one. `renameMicros` is the time of the one rename that switches.
    bool Switch(long long n, double& renameMicros, QString& error);

    // Swaps the shown and the previous generation.
    bool Rollback(QString& error);

    // Removes every complete generation but the shown and the previous one;
    // the number removed.
    int Prune();

private:
    bool PointLink(const std::filesystem::path& link, long long n, double* renameMicros, QString& error);
    std::optional<long long> LinkedNumber(const std::filesystem::path& link) const;
    void SyncStateFolder() const;

    std::filesystem::path m_state;
};

}  // namespace contentsync
