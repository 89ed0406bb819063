#pragma once
// A fresh folder per test under the test temporary folder, removed with everything in it
// when the test ends. Built with the standard library so that it does not rest on the
// code under test.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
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

private:
    std::string m_Path;
};
} // namespace morix::test
