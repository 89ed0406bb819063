#include "Modules/MNET/Registration/MNETModule.h"

#include <gtest/gtest.h>

#include "Foundation/Startup/ModuleCallbackLists.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;

// Each entry adds exactly one callback to each of the first three lists and none to the last;
// the callbacks are taken out again so that the program's own lists stay as they were.
TEST(MNETModule, EachEntryAddsOneCallbackToTheFirstThreeLists)
{
    using Entry = void (*)();
    const Entry entries[] = {&RegisterMNETModule, &RegisterMNETCallbacksModule};
    for (Entry entry : entries)
    {
        ModuleCallbackLists& lists = GetModuleCallbackLists();
        const uint32_t before[4] = {lists.moduleInitialize.GetCount(), lists.moduleRegisterBindings.GetCount(),
                                    lists.moduleCleanup.GetCount(), lists.modulesRegistered.GetCount()};
        entry();
        EXPECT_EQ(lists.moduleInitialize.GetCount(), before[0] + 1);
        EXPECT_EQ(lists.moduleRegisterBindings.GetCount(), before[1] + 1);
        EXPECT_EQ(lists.moduleCleanup.GetCount(), before[2] + 1);
        EXPECT_EQ(lists.modulesRegistered.GetCount(), before[3]);
    }
    EXPECT_TRUE(GetModuleCallbackLists().moduleRegisterBindings.Contains(&RegisterMNETBindings));
    GetModuleCallbackLists().moduleRegisterBindings.Unregister(&RegisterMNETBindings);
}
} // namespace MORIX_TEST_LOCAL
