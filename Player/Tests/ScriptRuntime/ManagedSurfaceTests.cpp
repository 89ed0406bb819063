// The managed surface table (written by the build from the engine's assemblies,
// Managed/SurfaceTable/SurfaceTableWriter.cs) against what the player registers: every internal
// call the core's and every module's registrars register, recorded by running them once more
// against a recording stand-in of the runtime's registration. Every public member reaches only
// registered calls or none (its work is managed); every registered call is declared by an
// assembly; and the registered calls no public member reaches are exactly the listed ones
// (Managed/SurfaceTable/UnreachedInternalCalls.txt: calls the engine makes itself, through
// callbacks the scripts never name, and the surface's remaining gaps), so that a new gap, or a
// gap closed without its row going, fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::set<std::string>* s_Registered = nullptr;

std::set<std::string> RecordRegisteredNames()
{
    std::set<std::string> names;
    s_Registered = &names;
    const auto original = g_ScriptingRuntime.mono_add_internal_call;
    g_ScriptingRuntime.mono_add_internal_call = [](const char* name, const void*) { s_Registered->insert(name); };
    RegisterAllBindings();
    g_ScriptingRuntime.mono_add_internal_call = original;
    s_Registered = nullptr;
    return names;
}

struct SurfaceTable
{
    // Member ("<type>\t<member>") -> the calls it reaches (empty: managed).
    std::map<std::string, std::vector<std::string>> members;
    // Declared internal call -> reached by a public member.
    std::map<std::string, bool> declared;
};

SurfaceTable ReadSurfaceTable(const char* path)
{
    SurfaceTable table;
    std::ifstream file(path);
    EXPECT_TRUE(file.good()) << path;
    for (std::string line; std::getline(file, line);)
    {
        std::istringstream columns(line);
        std::string type, member, calls;
        if (!std::getline(columns, type, '\t') || !std::getline(columns, member, '\t') || !std::getline(columns, calls))
        {
            ADD_FAILURE() << "a row without three columns: " << line;
            continue;
        }
        if (type == "internal-call")
        {
            table.declared[member] = calls == "public";
            continue;
        }
        std::vector<std::string>& reached = table.members[type + "\t" + member];
        std::istringstream names(calls);
        for (std::string name; names >> name;)
            if (name != "managed")
                reached.push_back(name);
    }
    return table;
}

std::set<std::string> ReadLines(const char* path)
{
    std::set<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        if (!line.empty() && line[0] != '#')
            lines.insert(line);
    return lines;
}

std::string Joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += "\n  " + name;
    return text;
}

class ManagedSurfaceTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Names = new std::set<std::string>(RecordRegisteredNames());
        s_Table = new SurfaceTable(ReadSurfaceTable(MORIX_MANAGED_SURFACE_TABLE));
    }
    static void TearDownTestSuite()
    {
        delete s_Names;
        delete s_Table;
        s_Names = nullptr;
        s_Table = nullptr;
    }
    static std::set<std::string>* s_Names;
    static SurfaceTable* s_Table;
};
std::set<std::string>* ManagedSurfaceTest::s_Names = nullptr;
SurfaceTable* ManagedSurfaceTest::s_Table = nullptr;

TEST_F(ManagedSurfaceTest, EveryPublicMemberReachesRegisteredCallsOrIsManaged)
{
    ASSERT_GT(s_Names->size(), 1000u) << "the registrars registered almost nothing";
    ASSERT_GT(s_Table->members.size(), 1000u) << "the table is nearly empty";
    std::vector<std::string> unregistered;
    for (const auto& [member, calls] : s_Table->members)
        for (const std::string& call : calls)
            if (s_Names->count(call) == 0)
                unregistered.push_back(member + " -> " + call);
    EXPECT_TRUE(unregistered.empty()) << unregistered.size() << " public members reach calls nobody registers:" << Joined(unregistered);
}

TEST_F(ManagedSurfaceTest, EveryRegisteredCallIsDeclaredByAnAssembly)
{
    std::vector<std::string> undeclared;
    for (const std::string& name : *s_Names)
        if (s_Table->declared.count(name) == 0)
            undeclared.push_back(name);
    EXPECT_TRUE(undeclared.empty()) << undeclared.size() << " registered calls no assembly declares:" << Joined(undeclared);
}

TEST_F(ManagedSurfaceTest, TheRegisteredCallsNoPublicMemberReachesAreTheListedOnes)
{
    const std::set<std::string> listed = ReadLines(MORIX_UNREACHED_INTERNAL_CALLS);
    std::vector<std::string> newGaps, closed;
    for (const std::string& name : *s_Names)
    {
        const auto found = s_Table->declared.find(name);
        const bool reached = found != s_Table->declared.end() && found->second;
        if (!reached && listed.count(name) == 0)
            newGaps.push_back(name);
        if (reached && listed.count(name) != 0)
            closed.push_back(name);
    }
    for (const std::string& name : listed)
        if (s_Names->count(name) == 0)
            closed.push_back(name + " (no longer registered)");
    EXPECT_TRUE(newGaps.empty()) << newGaps.size() << " registered calls no public member reaches:" << Joined(newGaps);
    EXPECT_TRUE(closed.empty()) << closed.size() << " listed calls a public member now reaches:" << Joined(closed);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
