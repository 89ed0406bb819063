#pragma once
// A folder of its own for one test, in the build tree (MORIX_PLAYER_TEST_RUNS), so that the
// built player can be hard-linked into it; removed with everything in it at the end.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace morix::test
{
// Mesa's cache of compiled shaders for the games the tests run, which each have a home of
// their own: kept beside the runs' folders, so that a run finds the programs an earlier run
// compiled instead of compiling them again with LLVM.
inline constexpr const char* kMesaShaderCacheFolder = MORIX_PLAYER_TEST_RUNS "/MesaShaderCache";

class TestRunFolder
{
public:
    explicit TestRunFolder(const char* prefix)
    {
        std::filesystem::create_directories(MORIX_PLAYER_TEST_RUNS);
        std::string pattern = std::string(MORIX_PLAYER_TEST_RUNS) + "/" + prefix + "_XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
            m_Path = pattern;
    }
    ~TestRunFolder()
    {
        std::error_code ignored;
        if (!m_Path.empty())
            std::filesystem::remove_all(m_Path, ignored);
    }
    TestRunFolder(const TestRunFolder&) = delete;
    TestRunFolder& operator=(const TestRunFolder&) = delete;

    // Empty when the folder could not be made.
    const std::filesystem::path& Path() const { return m_Path; }

private:
    std::filesystem::path m_Path;
};
} // namespace morix::test
