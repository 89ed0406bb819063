#include "Tools/TestSupport/Vulkan/VulkanTestEnvironment.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace morix::test
{
namespace
{
constexpr const char kLavapipeIcd[] = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
constexpr const char kLavapipeLibrary[] = "libvulkan_lvp.so";

std::string& LogPath()
{
    static std::string path;
    return path;
}

// How far the log has been read.
std::streamoff& LogOffset()
{
    static std::streamoff offset = 0;
    return offset;
}

void SetWhenUnset(const char* name, const std::string& value)
{
    if (getenv(name) == nullptr)
        setenv(name, value.c_str(), 1);
}

std::string MakeTemporaryFolder()
{
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/morix-vulkan-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        return std::string();
    return pattern;
}

// The folder this process made, with what the layer and the fixture wrote into it.
void RemoveTemporaryFolder()
{
    const char* folder = getenv("MORIX_VULKAN_TEST_FOLDER");
    if (folder == nullptr)
        return;
    for (const char* name : {"/validation.log", "/vk_layer_settings.txt"})
        std::remove((std::string(folder) + name).c_str());
    rmdir(folder);
}

// Mesa's drivers keep some allocations made once per load (under pthread_once; seen on an AMD
// machine) only in their own globals. The loader unloads the driver with the last instance, and
// the leak checker, which runs after that, then finds those blocks unreachable and fails the
// program. Loaded here once and never unloaded, the driver keeps them reachable.
void KeepLavapipeLoaded()
{
    dlopen(kLavapipeLibrary, RTLD_NOW | RTLD_NODELETE);
}

void SetUpEnvironment()
{
    if (getenv("VK_ICD_FILENAMES") == nullptr)
    {
        setenv("VK_ICD_FILENAMES", kLavapipeIcd, 1);
        KeepLavapipeLoaded();
    }
    SetWhenUnset("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation");
    SetWhenUnset("VK_LAYER_ENABLES", "VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT");
    // A child process (a death test) keeps its parent's folder and log.
    const char* inherited = getenv("MORIX_VULKAN_TEST_FOLDER");
    const std::string folder = inherited != nullptr ? std::string(inherited) : MakeTemporaryFolder();
    if (folder.empty())
        return;
    setenv("MORIX_VULKAN_TEST_FOLDER", folder.c_str(), 1);
    if (inherited == nullptr)
        std::atexit(&RemoveTemporaryFolder);
    SetWhenUnset("XDG_RUNTIME_DIR", folder);
    if (getenv("VK_LAYER_SETTINGS_PATH") != nullptr)
        return;
    const std::string settings = folder + "/vk_layer_settings.txt";
    LogPath() = folder + "/validation.log";
    if (inherited == nullptr)
    {
        std::ofstream out(settings);
        out << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
            << "khronos_validation.report_flags = error\n"
            << "khronos_validation.log_filename = " << LogPath() << "\n";
    }
    setenv("VK_LAYER_SETTINGS_PATH", settings.c_str(), 1);
}

bool IsErrorLine(const std::string& line)
{
    return line.find("Validation Error") != std::string::npos || line.find("SYNC-HAZARD") != std::string::npos;
}

class ValidationLogListener : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo&) override
    {
        // What earlier tests (or the set-up between them) left is theirs.
        std::ifstream in(LogPath(), std::ios::ate);
        LogOffset() = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    }
    void OnTestEnd(const testing::TestInfo&) override { CheckVulkanValidationLog(); }
};

[[maybe_unused]] const bool s_Installed = [] {
    SetUpEnvironment();
    testing::UnitTest::GetInstance()->listeners().Append(new ValidationLogListener);
    return true;
}();
} // namespace

const std::string& VulkanValidationLogPath() { return LogPath(); }

void CheckVulkanValidationLog()
{
    if (LogPath().empty())
        return;
    std::ifstream in(LogPath());
    if (!in)
        return;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // The log was started over (a child process opened it anew): read it from the start.
    if (size < LogOffset())
        LogOffset() = 0;
    in.seekg(LogOffset());
    std::string line;
    std::streamoff consumed = LogOffset();
    while (std::getline(in, line))
    {
        if (in.eof())
            break; // a line still being written
        consumed += static_cast<std::streamoff>(line.size()) + 1;
        if (IsErrorLine(line))
            ADD_FAILURE() << "Vulkan validation: " << line;
    }
    LogOffset() = consumed;
}
} // namespace morix::test
