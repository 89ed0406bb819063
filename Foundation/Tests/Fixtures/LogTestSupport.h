#pragma once
// Helpers of the log and platform tests: a per-test temporary folder (a name of its own beside
// Tools/TestSupport/TempFolder.h, which other tests of the same program use), whole-file reads,
// capture of the standard output's descriptor, and a stand-in desktop opener that records
// the arguments it was started with.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace morix::test
{
class LogTempFolder
{
public:
    LogTempFolder()
    {
        std::string pattern = testing::TempDir() + "morix_log_XXXXXX";
        char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr) << "mkdtemp failed for " << pattern;
        m_Path = made != nullptr ? made : testing::TempDir();
    }
    ~LogTempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    LogTempFolder(const LogTempFolder&) = delete;
    LogTempFolder& operator=(const LogTempFolder&) = delete;

    const std::string& Path() const { return m_Path; }
    std::string File(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// True when one of the process's open descriptors refers to the file.
inline bool IsOpenInThisProcess(const std::string& path)
{
    struct stat wanted;
    if (stat(path.c_str(), &wanted) != 0)
        return false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        struct stat seen;
        if (stat(entry.path().c_str(), &seen) == 0 && seen.st_dev == wanted.st_dev && seen.st_ino == wanted.st_ino)
            return true;
    }
    return false;
}

// Points descriptor 1 (or the given stream's, the standard error's for stderr) at a file while
// it lives; Finish puts the old descriptor back and returns what was written.
class StandardOutputCapture
{
public:
    explicit StandardOutputCapture(const std::string& path, FILE* stream = stdout) : m_Path(path), m_Stream(stream)
    {
        std::fflush(m_Stream);
        m_Saved = dup(fileno(m_Stream));
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(file, 0);
        dup2(file, fileno(m_Stream));
        close(file);
    }
    ~StandardOutputCapture() { Restore(); }
    StandardOutputCapture(const StandardOutputCapture&) = delete;
    StandardOutputCapture& operator=(const StandardOutputCapture&) = delete;

    std::string Finish()
    {
        Restore();
        return ReadWholeFile(m_Path);
    }

private:
    void Restore()
    {
        if (m_Saved < 0)
            return;
        std::fflush(m_Stream);
        dup2(m_Saved, fileno(m_Stream));
        close(m_Saved);
        m_Saved = -1;
    }

    std::string m_Path;
    FILE* m_Stream;
    int m_Saved = -1;
};

// Puts an "xdg-open" script first on PATH. Each start writes its argument count and its
// first argument into files named after the variable MORIX_TEST_OPENER_OUT.
class FakeDesktopOpener
{
public:
    explicit FakeDesktopOpener(const LogTempFolder& folder) : m_Bin(folder.File("bin")), m_Output(folder.File("opened"))
    {
        std::filesystem::create_directory(m_Bin);
        const std::string script = m_Bin + "/xdg-open";
        WriteWholeFile(script, "#!/bin/sh\n"
                               "printf '%s' \"$#\" > \"$MORIX_TEST_OPENER_OUT.count\"\n"
                               "printf '%s' \"$1\" > \"$MORIX_TEST_OPENER_OUT.tmp\"\n"
                               "/bin/mv \"$MORIX_TEST_OPENER_OUT.tmp\" \"$MORIX_TEST_OPENER_OUT\"\n");
        chmod(script.c_str(), 0700);
        const char* path = getenv("PATH");
        m_HadPath = path != nullptr;
        m_OldPath = path != nullptr ? path : "";
        setenv("PATH", (m_Bin + ":" + m_OldPath).c_str(), 1);
        setenv("MORIX_TEST_OPENER_OUT", m_Output.c_str(), 1);
    }
    ~FakeDesktopOpener()
    {
        if (m_HadPath)
            setenv("PATH", m_OldPath.c_str(), 1);
        else
            unsetenv("PATH");
        unsetenv("MORIX_TEST_OPENER_OUT");
    }
    FakeDesktopOpener(const FakeDesktopOpener&) = delete;
    FakeDesktopOpener& operator=(const FakeDesktopOpener&) = delete;

    // Waits (bounded) for the script to have run; false when it never did.
    bool WaitUntilOpened() const
    {
        for (int i = 0; i < 3000; ++i)
        {
            if (std::filesystem::exists(m_Output))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::string OpenedArgument() const { return ReadWholeFile(m_Output); }
    std::string ArgumentCount() const { return ReadWholeFile(m_Output + ".count"); }
    const std::string& BinFolder() const { return m_Bin; }

private:
    std::string m_Bin;
    std::string m_Output;
    std::string m_OldPath;
    bool m_HadPath = false;
};
} // namespace morix::test
