#pragma once
// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes. Every test that touches files uses one, so
// no test reads or writes the real user's files.

#include <filesystem>
#include <string>

namespace velodar::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string Str() const { return m_path.string(); }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Writes bytes into a file (created or replaced); reads a whole file.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

} // namespace velodar::test
