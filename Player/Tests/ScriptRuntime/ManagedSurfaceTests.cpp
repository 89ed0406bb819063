// The managed surface table (written by the build from the engine's assemblies,
// Managed/SurfaceTable/SurfaceTableWriter.cs) against what the player registers: every internal
// call the core's and every module's registrars register, recorded by running them once more
// against a recording stand-in of the runtime's registration. Every public member reaches only
// registered calls or none (its work is managed); every registered call is declared by an
// assembly; and every registered call is reached by a public member or marked plumbing, with
// its reason, by the reviewed list (Managed/SurfaceTable/UnreachedInternalCalls.txt: calls only
// the engine's own managed code makes), so that a new unreached call, or a listed one a public
// member now reaches, fails here.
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
    // Declared internal call -> "public", "plumbing" or "unreached".
    std::map<std::string, std::string> declared;
    // Plumbing call -> the reason the table gives.
    std::map<std::string, std::string> reasons;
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
            const size_t tab = calls.find('\t');
            table.declared[member] = calls.substr(0, tab);
            if (tab != std::string::npos)
                table.reasons[member] = calls.substr(tab + 1);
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

// The reviewed list: "<registered name> <reason>" a line; '#' lines are comments.
std::map<std::string, std::string> ReadPlumbingList(const char* path)
{
    std::map<std::string, std::string> list;
    std::ifstream file(path);
    EXPECT_TRUE(file.good()) << path;
    for (std::string line; std::getline(file, line);)
    {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t space = line.find_first_of(" \t");
        const size_t reason = space == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", space);
        EXPECT_NE(reason, std::string::npos) << "a listed call without its reason: " << line;
        const std::string name = line.substr(0, space);
        EXPECT_EQ(list.count(name), 0u) << "listed twice: " << name;
        list[name] = reason == std::string::npos ? "" : line.substr(reason);
    }
    return list;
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

TEST_F(ManagedSurfaceTest, EveryRegisteredCallIsReachedByAPublicMemberOrMarkedPlumbingWithItsReason)
{
    std::vector<std::string> unreached;
    for (const std::string& name : *s_Names)
    {
        const auto found = s_Table->declared.find(name);
        if (found == s_Table->declared.end())
            continue; // the test above names it
        if (found->second == "plumbing")
        {
            const auto reason = s_Table->reasons.find(name);
            EXPECT_TRUE(reason != s_Table->reasons.end() && !reason->second.empty()) << "plumbing without a reason: " << name;
        }
        else if (found->second != "public")
            unreached.push_back(name + " (" + found->second + ")");
    }
    EXPECT_TRUE(unreached.empty()) << unreached.size()
                                   << " registered calls neither a public member reaches nor the plumbing list gives:" << Joined(unreached);
}

TEST_F(ManagedSurfaceTest, EveryListedPlumbingCallIsRegisteredUnreachedAndMarkedWithTheListsReason)
{
    const std::map<std::string, std::string> listed = ReadPlumbingList(MORIX_UNREACHED_INTERNAL_CALLS);
    ASSERT_FALSE(listed.empty());
    std::vector<std::string> stale;
    for (const auto& [name, reason] : listed)
    {
        const auto found = s_Table->declared.find(name);
        if (s_Names->count(name) == 0)
            stale.push_back(name + " (no longer registered)");
        else if (found == s_Table->declared.end() || found->second != "plumbing")
            stale.push_back(name + " (" + (found == s_Table->declared.end() ? "not declared" : found->second) + ")");
        else
            EXPECT_EQ(s_Table->reasons[name], reason) << name;
    }
    EXPECT_TRUE(stale.empty()) << stale.size()
                               << " listed calls that are not unreached plumbing (a public member reaches them now?):" << Joined(stale);
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
