// The occlusion module's registration: its three callbacks, the interface published from
// initialisation to clean-up, and the bindings callback that does nothing.
#include "Runtime/Rendering/OcclusionModule/UmbraModule.h"

#include <gtest/gtest.h>

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingInterface.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Registers the occlusion module, then runs its three callbacks by hand, reading them back from
// the global callback lists. Between the calls it looks at the published interface, which is one
// process-wide pointer: null after the bindings callback, set after initialisation and null again
// after clean-up.
TEST(UmbraModule, PublishesTheInterfaceFromInitialisationToCleanup)
{
    const OcclusionCullingInterface* saved = GetOcclusionCullingInterface();
    SetOcclusionCullingInterface(nullptr);
    ModuleCallbackLists& lists = GetModuleCallbackLists();
    const uint32_t before = lists.moduleRegisterBindings.GetCount();
    RegisterUmbraModule();
    ASSERT_EQ(lists.moduleRegisterBindings.GetCount(), before + 1);
    CallbackListBase::Entry bindings, start, cleanup;
    ASSERT_TRUE(lists.moduleRegisterBindings.ReadEntry(before, bindings));
    // Just the bindings list was counted beforehand. For the other two lists the last entry is
    // taken, which relies on registration adding at the end.
    ASSERT_TRUE(lists.moduleInitialize.ReadEntry(lists.moduleInitialize.GetCount() - 1, start));
    ASSERT_TRUE(lists.moduleCleanup.ReadEntry(lists.moduleCleanup.GetCount() - 1, cleanup));

    reinterpret_cast<void (*)()>(bindings.function)();
    EXPECT_EQ(GetOcclusionCullingInterface(), nullptr);
    reinterpret_cast<void (*)()>(start.function)();
    const OcclusionCullingInterface* published = GetOcclusionCullingInterface();
    ASSERT_NE(published, nullptr);
    EXPECT_NE(published->LoadOcclusionData, nullptr);
    EXPECT_NE(published->QueryCameraVisibility, nullptr);
    EXPECT_NE(published->CullSpheresWithOcclusion, nullptr);
    // A null buffer of zero bytes has to give null, not an object.
    EXPECT_EQ(published->LoadOcclusionData(nullptr, 0), nullptr);
    reinterpret_cast<void (*)()>(cleanup.function)();
    EXPECT_EQ(GetOcclusionCullingInterface(), nullptr);

    // The lists and the interface pointer outlive the test, so both are put back for the tests
    // that follow.
    lists.moduleRegisterBindings.Unregister(reinterpret_cast<void (*)()>(bindings.function));
    lists.moduleInitialize.Unregister(reinterpret_cast<void (*)()>(start.function));
    lists.moduleCleanup.Unregister(reinterpret_cast<void (*)()>(cleanup.function));
    SetOcclusionCullingInterface(saved);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
