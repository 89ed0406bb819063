/*
 * Registers two fake modules through a table and checks that the process-wide callback lists
 * receive them once, in table order. RunModuleInitializers calls the table's functions, which add
 * three callbacks per module, and then the registration listener. Invoking the lists by hand
 * records the calls in s_Calls.
 */
#include "Foundation/Startup/ModuleCallbackLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::vector<std::string> s_Calls;

void ModuleAInitialize() { s_Calls.push_back("A init"); }
void ModuleABindings() { s_Calls.push_back("A bindings"); }
void ModuleACleanup() { s_Calls.push_back("A cleanup"); }
void ModuleBInitialize() { s_Calls.push_back("B init"); }
void ModuleBBindings() { s_Calls.push_back("B bindings"); }
void ModuleBCleanup() { s_Calls.push_back("B cleanup"); }

void RegisterModuleA() { RegisterModuleCallbacks(GetModuleCallbackLists(), ModuleAInitialize, ModuleABindings, ModuleACleanup); }
void RegisterModuleB() { RegisterModuleCallbacks(GetModuleCallbackLists(), ModuleBInitialize, ModuleBBindings, ModuleBCleanup); }

int s_RegisteredNotifications = 0;
void OnModulesRegistered(ModuleCallbackLists& lists)
{
    ++s_RegisteredNotifications;
    // The listener runs before the flag is set, so it sees the registration as still in progress.
    EXPECT_FALSE(lists.modulesInitialized);
}

TEST(ModuleCallbackLists, ModulesRegisterOnceInTableOrderAndListsFireInRegistrationOrder)
{
    static const ModuleRegistrationFunction kModules[] = {RegisterModuleA, RegisterModuleB};
    static const ModuleRegistrationTable kTable = {kModules, 2};
    SetModuleRegistrationTable(&kTable);
    ModuleCallbackLists& lists = GetModuleCallbackLists();
    lists.modulesRegistered.Register(OnModulesRegistered);

    RunModuleInitializers(lists);
    // The second run must change nothing: the counts below stay at 2 instead of 4, with one
    // notification.
    RunModuleInitializers(lists);
    EXPECT_TRUE(lists.modulesInitialized);
    EXPECT_EQ(s_RegisteredNotifications, 1);
    EXPECT_EQ(lists.moduleInitialize.GetCount(), 2u);
    EXPECT_EQ(lists.moduleRegisterBindings.GetCount(), 2u);
    EXPECT_EQ(lists.moduleCleanup.GetCount(), 2u);

    s_Calls.clear();
    // The test chooses this order of lists; registration decides just the order within a list, A
    // before B.
    lists.moduleRegisterBindings.Invoke();
    lists.moduleInitialize.Invoke();
    lists.moduleCleanup.Invoke();
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"A bindings", "B bindings", "A init", "B init", "A cleanup", "B cleanup"}));
    SetModuleRegistrationTable(nullptr);
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
