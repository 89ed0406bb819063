#pragma once
// A fresh folder per test under the test temporary folder, removed with everything in it
// when the test ends. Built with the standard library so that it does not rest on the
// code under test.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace morix::test
{
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = testing::TempDir();
        if (pattern.empty() || pattern.back() != '/')
            pattern += '/';
        pattern += "morix_files_XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
            m_Path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!m_Path.empty())
            std::filesystem::remove_all(m_Path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_Path; }
    std::string Join(const std::string& relative) const { return m_Path + "/" + relative; }

    std::string WriteFile(const std::string& relative, const std::string& contents = "data") const
    {
        const std::string path = Join(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << contents;
        return path;
    }
    std::string MakeFolder(const std::string& relative) const
    {
        const std::string path = Join(relative);
        std::filesystem::create_directories(path);
        return path;
    }

    // The whole file; empty when it cannot be read.
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream stream(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }

    // Everything below a folder by relative path: a file's contents, or kFolderMark for a
    // folder. Empty when the folder does not exist.
    static constexpr const char* kFolderMark = "<folder>";
    static std::map<std::string, std::string> TreeOf(const std::string& folder)
    {
        std::map<std::string, std::string> tree;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        {
            const std::string relative = std::filesystem::relative(it->path(), folder).string();
            tree[relative] = it->is_directory() ? std::string(kFolderMark) : ReadFile(it->path().string());
        }
        return tree;
    }

private:
    std::string m_Path;
};
// A suite whose tests write files into a fresh temporary folder each, read back through the
// file services the test program started.
class TempFolderTest : public testing::Test
{
protected:
    TempFolder m_Folder;
};
} // namespace morix::test
