// The program is linked as the player is (every engine library, whole). The build lists the
// engine sources that define static registrations (start-up entries, message ids, predefined vertex
// layouts); each entry of the start-up registry and each layout handle records the source
// that made it. The two must agree: a listed source without a registration is an object file
// the link dropped; a registration from an unlisted source is a form the listing does not know.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct RegisteringSource
{
    std::string library;
    std::string path; // relative to the source tree
};

std::vector<RegisteringSource> ReadRegisteringSources()
{
    std::vector<RegisteringSource> sources;
    std::ifstream file(MORIX_REGISTRATION_SOURCES_FILE);
    std::string line;
    while (std::getline(file, line))
    {
        std::istringstream fields(line);
        RegisteringSource source;
        if (fields >> source.library >> source.path)
            sources.push_back(source);
    }
    return sources;
}

// The compiler names a file as its command line did: relative to the build folder, or
// absolute (a unity build includes its sources by their full paths).
bool IsSameSource(const char* recorded, const std::string& path)
{
    if (recorded == nullptr)
        return false;
    const std::string name(recorded);
    if (name.size() < path.size() || name.compare(name.size() - path.size(), path.size(), path) != 0)
        return false;
    return name.size() == path.size() || name[name.size() - path.size() - 1] == '/';
}

std::vector<RuntimeInitializeEntryInfo> RegistryEntries()
{
    std::vector<RuntimeInitializeEntryInfo> entries;
    for (int i = 0; i < RegisterRuntimeInitializeAndCleanup::GetCount(); ++i)
        entries.push_back(RegisterRuntimeInitializeAndCleanup::GetEntryInfo(i));
    return entries;
}

// The file of every registration the program made.
std::vector<const char*> RegisteredFiles(const std::vector<RuntimeInitializeEntryInfo>& entries)
{
    std::vector<const char*> files;
    for (const RuntimeInitializeEntryInfo& entry : entries)
        files.push_back(entry.sourceFile);
    for (const PredefinedVertexLayout* handle = PredefinedVertexLayout::GetFirst(); handle != nullptr; handle = handle->GetNext())
        files.push_back(handle->GetSourceFile());
    return files;
}

class PlayerLinkRegistrations : public testing::Test
{
protected:
    void SetUp() override
    {
        sources = ReadRegisteringSources();
        ASSERT_FALSE(sources.empty()) << "no registering sources listed in " << MORIX_REGISTRATION_SOURCES_FILE;
        entries = RegistryEntries();
        files = RegisteredFiles(entries);
    }

    std::vector<RegisteringSource> sources;
    std::vector<RuntimeInitializeEntryInfo> entries;
    std::vector<const char*> files;
};

TEST_F(PlayerLinkRegistrations, EveryListedSourceRegistered)
{
    std::string dropped;
    for (const RegisteringSource& source : sources)
    {
        bool found = false;
        for (const char* file : files)
            found = found || IsSameSource(file, source.path);
        if (!found)
            dropped += "\n  " + source.library + ": " + source.path;
    }
    EXPECT_TRUE(dropped.empty()) << "registrations that did not run (their object files were not linked):" << dropped;
}

TEST_F(PlayerLinkRegistrations, EveryEntryComesFromAListedSource)
{
    std::string unlisted;
    for (const char* file : files)
    {
        bool found = false;
        for (const RegisteringSource& source : sources)
            found = found || IsSameSource(file, source.path);
        if (!found)
            unlisted += std::string("\n  ") + (file != nullptr ? file : "(no file)");
    }
    EXPECT_TRUE(unlisted.empty()) << "registrations made from sources the listing does not name:" << unlisted;
}

TEST_F(PlayerLinkRegistrations, EveryInitialiseFunctionRanAtStartUp)
{
    std::string pending;
    for (const RuntimeInitializeEntryInfo& entry : entries)
    {
        if (entry.hasInitialize && !entry.initialized)
            pending += std::string("\n  ") + (entry.sourceFile != nullptr ? entry.sourceFile : "(no file)");
    }
    EXPECT_TRUE(pending.empty()) << "initialise functions that did not run:" << pending;
}

// Classes of every layer reach the Core registration through their entries: each linked
// entry's class is registered by name once the layers are up.
TEST(PlayerLinkClasses, EveryClassRegistrationEntryRegisteredItsClass)
{
    std::string missing;
    for (const ClassRegistrationEntry* entry = ClassRegistrationEntry::GetFirst(); entry != nullptr; entry = entry->GetNext())
    {
        if (GetTypeRegistry().FindTypeByName(entry->GetClassName(), false) == nullptr)
            missing += std::string("\n  ") + entry->GetClassName();
    }
    EXPECT_TRUE(missing.empty()) << "classes whose registration entry did not register them:" << missing;
    // The player links the input layer, whose manager lives above the scene content.
    EXPECT_NE(GetTypeRegistry().FindTypeByName("InputManager", false), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
