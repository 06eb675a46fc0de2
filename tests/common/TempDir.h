#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#if __has_include(<QString>)
#include <QString>
#endif

// A fresh folder under the system's temporary folder, removed with its
// content when the test ends. The one temporary folder kit of the tests:
// it needs nothing but the standard library, and offers Qt paths where
// the test links Qt.
class TempDir {
public:
    explicit TempDir(std::string_view prefix = "folivar-test")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& rel) const { return m_path / rel; }
#if __has_include(<QString>)
    QString qpath(const std::filesystem::path& rel = {}) const
    {
        return QString::fromStdString((rel.empty() ? m_path : m_path / rel).string());
    }
#endif

    // Writes `bytes` to `rel`, creating its folders.
    std::filesystem::path write(const std::filesystem::path& rel, std::string_view bytes) const
    {
        const auto file = m_path / rel;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

    static std::string read(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path m_path;
};
