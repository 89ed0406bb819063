// A script sets and reads an obstacle's properties through the module's calls; the answers and
// the native component's state are held to the property table worked by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/AI/Bindings/AIBindings.h"
#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Modules/AI/Tests/Bindings/ScriptCalls.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ScriptArguments;

TEST(NavMeshObstacleScript, PropertiesSetFromAScriptReadBackAsTheirTableSays)
{
    test::ScopedScriptingManager scripting;
    GameObject* gameObject = CreateGameObject("Crate", "Transform", nullptr);
    auto* obstacle = static_cast<NavMeshObstacle*>(AddComponent(*gameObject, NavMeshObstacle::GetStaticTypeRecord()));
    ASSERT_NE(obstacle, nullptr);
    MonoObject* managed = GetOrCreateManagedObject(obstacle);
    ASSERT_NE(managed, nullptr);

    const std::string text = test::ResultText(test::CallScriptMethod(test::kAITestScriptsSlot, "", "NavMeshObstacleScripts", "RoundTrip",
                                                                     ScriptArguments().O(managed).Pointers()));
    const std::vector<std::string> words = test::Words(text);
    // height 3; size (1, 2, 3); radius 0 stored as 0.00001; carving, not stationary-only, 0.25,
    // 2; centre; velocity; then a capsule fitted without a renderer: size (1, 2, 1), centre 0.
    const std::vector<float> expected = {3, 1, 2, 3, 1e-5f, 1, 0, 0.25f, 2, 0.5f, 1, -1, 1, 0, 2, 0, 1, 2, 1, 0, 0, 0};
    ASSERT_EQ(words.size(), expected.size()) << text;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(test::ScriptFloat(words[i]), expected[i]) << i << " of " << text;
    EXPECT_EQ(obstacle->GetShape(), kObstacleShapeCapsule);
    EXPECT_TRUE(obstacle->GetCarving());
    EXPECT_EQ(obstacle->GetVelocity(), Vector3f(1, 0, 2));
    EXPECT_EQ(obstacle->GetExtents(), Vector3f(0.5f, 1.0f, 0.5f));
    DestroyObjectImmediate(gameObject);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
