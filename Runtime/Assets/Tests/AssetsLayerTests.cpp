/*
 * Checks that starting the assets layer installs the scene loading queue and the built-in resource
 * lookup, and that cleaning it up takes both away again. The test runs start-up and clean-up twice
 * on top of layers that are already running. Before, between and after these rounds a shared
 * helper confirms that the scene code gives its answers for a missing module. The file system and
 * read manager pointers are compared along the way to show that the lower layers are not replaced.
 */
#include <gtest/gtest.h>

#include "Foundation/Startup/CommandLine.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/GUID.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreationServices.h"
#include "Runtime/SceneContent/Scenes/SceneLoading.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/Assets/AssetsLayer.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The option in the second entry is there to be ignored: the test later checks that it did not
// reach the command line.
const char* const kArguments[] = {"assets-layer-tests", "-assetslayeragain"};

// What the scene content answers while no loading module is installed: no queue, no
// built-in resources, and a refused load that lists no scene.
void ExpectNeutralAnswers(const char* when)
{
    SCOPED_TRACE(when);
    EXPECT_EQ(GetSceneLoadingQueue(), nullptr);
    EXPECT_EQ(GetBuiltinResourceLookup(), nullptr);
    EXPECT_EQ(GetBuiltinResource(nullptr, "Arial.ttf"), nullptr);
    SceneManager& manager = GetSceneManager();
    // Counted before the refused load, so the last check can show that no scene entry was left
    // behind.
    const size_t listed = manager.scenes.size();
    test::LogCapture log;
    EXPECT_EQ(manager.LoadSceneAsync(String("Assets/A.morix"), String("level0"), String("sharedassets0.assets"), GUID(), 0,
                                     SceneLoadMode::Single, false, nullptr),
              nullptr);
    EXPECT_TRUE(log.Contains("the loading queue is not available"));
    EXPECT_EQ(manager.scenes.size(), listed);
}

// The test program runs the scene content's start-up; this layer comes and goes on top of it.
TEST(AssetsLayer, StartUpInstallsTheModuleRecordsCleanUpRemovesThemAndLeavesTheSceneContentUp)
{
    // The helper runs three times and its refused load logs this same error each time.
    test::ExpectedLogRecords expected({"Cannot load scene 'Assets/A.morix': the loading queue is not available"});
    VirtualFileSystem* fileSystem = GetVirtualFileSystem();
    AsyncReadManager* readManager = GetAsyncReadManager();
    ASSERT_NE(fileSystem, nullptr);
    ASSERT_NE(readManager, nullptr);
    ExpectNeutralAnswers("before the layer's start-up");

    InitializeAssetsLayer(2, kArguments);
    // Both pointers are kept to be compared with those of the second start-up.
    const SceneLoadingQueue* queue = GetSceneLoadingQueue();
    const BuiltinResourceLookup* lookup = GetBuiltinResourceLookup();
    ASSERT_NE(queue, nullptr);
    ASSERT_NE(lookup, nullptr);
    EXPECT_NE(queue->createSceneLoadOperation, nullptr);
    EXPECT_NE(lookup->getBuiltinResource, nullptr);
    EXPECT_EQ(GetVirtualFileSystem(), fileSystem) << "the layers below were up already and stay as they are";
    EXPECT_FALSE(HasCommandLineOptionNamed("assetslayeragain")) << "the command line is kept from the first start-up";

    CleanupAssetsLayer();
    ExpectNeutralAnswers("after the layer's clean-up");
    EXPECT_EQ(GetVirtualFileSystem(), fileSystem);
    EXPECT_EQ(GetAsyncReadManager(), readManager);
    EXPECT_NE(GetSceneManagerPtr(), nullptr);

    InitializeAssetsLayer(2, kArguments);
    // Only the addresses are compared, so equal pointers mean that the same records were installed
    // again and not new ones.
    EXPECT_EQ(GetSceneLoadingQueue(), queue) << "a second start-up installs the same records again";
    EXPECT_EQ(GetBuiltinResourceLookup(), lookup);
    // The second clean-up leaves the process as the test found it, without the layer's records.
    CleanupAssetsLayer();
    ExpectNeutralAnswers("after the second clean-up");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
