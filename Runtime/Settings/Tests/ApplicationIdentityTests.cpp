/*
 * Checks the application information and the advertising identifier manager. The first test reads
 * the version before and after player settings exist; the second installs hooks that record
 * handles made and freed, and ends the manager's scope to see its handle released. The recording
 * lists are static, so that test clears them first.
 */
#include "Runtime/Settings/ApplicationIdentity.h"

#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Settings/PlayerSettings.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Stands in for the scripting runtime's handle table.
struct FakeHandles
{
    static inline std::vector<int32_t> created;
    static inline std::vector<int32_t> freed;
    static int32_t Create(void*, ManagedObjectHandle::Kind kind)
    {
        // The count after the push serves as the handle, so the first is 1 and none is 0.
        created.push_back(kind);
        return static_cast<int32_t>(created.size());
    }
    static void Free(int32_t handle) { freed.push_back(handle); }
};

TEST(ApplicationIdentity, FixedAnswersAndTheBundleVersion)
{
    ApplicationInfo* info = GetApplicationInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->GetIdentifier().empty());
    EXPECT_TRUE(info->GetInstallerName().empty());
    EXPECT_EQ(info->GetInstallMode(), 0);
    EXPECT_EQ(info->GetSandboxType(), 0);
    EXPECT_TRUE(info->GetVersion().empty());
    test::MadeManagers made;
    PlayerSettings* settings = made.InstallPlayerSettings();
    EXPECT_STREQ(info->GetVersion().c_str(), "1.0");
    settings->bundleVersion = "1.2.3";
    // The same info object must show the new text, so the version may not be cached from the
    // earlier call.
    EXPECT_STREQ(info->GetVersion().c_str(), "1.2.3");
}

TEST(ApplicationIdentity, AdvertisingRequestsStayQueuedAndAreNeverAnswered)
{
    FakeHandles::created.clear();
    FakeHandles::freed.clear();
    ScriptingRuntimeHooks hooks;
    hooks.createHandle = &FakeHandles::Create;
    hooks.freeHandle = &FakeHandles::Free;
    SetScriptingRuntimeHooks(&hooks);
    {
        // The inner scope destroys the manager while the hooks are still installed, since its
        // handle is freed through them.
        AdvertisingIdentifierManager manager;
        int scriptCallback = 0;
        EXPECT_FALSE(manager.RequestAdvertisingIdentifierAsync(&scriptCallback));
        EXPECT_EQ(manager.GetState(), 1);
        EXPECT_EQ(manager.GetQueuedScriptCallbackCount(), 1u);
        ASSERT_EQ(FakeHandles::created.size(), 1u);
        EXPECT_EQ(FakeHandles::created[0], ManagedObjectHandle::kStrong);

        // A lambda without captures can reach a local flag only when it is static; the separate
        // assignment resets it if the test runs again in the process.
        static bool called;
        called = false;
        EXPECT_FALSE(manager.RegisterNativeCallback([](const String&, bool, const String&) { called = true; }));
        EXPECT_EQ(manager.GetQueuedNativeCallbackCount(), 1u);
        EXPECT_FALSE(called);
        EXPECT_TRUE(FakeHandles::freed.empty());
    }
    // The queued handle goes with the manager.
    EXPECT_EQ(FakeHandles::freed.size(), 1u);
    SetScriptingRuntimeHooks(nullptr);
    EXPECT_NE(GetAdvertisingIdentifierManager(), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
