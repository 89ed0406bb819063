#pragma once
// A test that runs the built player in a folder of its own (a home beside it, the game's log in
// "player.log") and reads what the run printed and logged.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Player/Tests/Fixtures/TestRunFolder.h"

namespace morix::test
{
class LoggedPlayerRun : public testing::Test
{
protected:
    explicit LoggedPlayerRun(const char* prefix) : folder(prefix) {}

    // The game's log as it stands ("" before the run wrote it).
    std::string Logged() const
    {
        std::ifstream file(log, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    TestRunFolder folder;
    const std::filesystem::path& root = folder.Path();
    const std::filesystem::path home = root / "home";
    const std::filesystem::path log = root / "player.log";
};

// The number after the first occurrence of a prefix, NaN when absent.
inline double NumberAfter(const std::string& text, const std::string& prefix)
{
    const size_t at = text.find(prefix);
    return at == std::string::npos ? std::nan("") : std::strtod(text.c_str() + at + prefix.size(), nullptr);
}
} // namespace morix::test
