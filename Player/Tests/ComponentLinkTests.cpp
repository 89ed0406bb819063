// Every component class the player registers, as a damaged level can load it: linked to a game
// object that does not list it. Its consistency check must put it on that game object's list,
// or destroying the game object leaves the component behind with a dangling link (and the next
// destroy of the component reads the freed game object).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(PlayerComponentLinks, EveryComponentClassJoinsTheGameObjectItNamesAndGoesWithIt)
{
    dynamic_array<const TypeRecord*> classes(kMemTempAlloc);
    FindAllDerivedTypes(Component::GetStaticTypeRecord(), classes, true);
    ASSERT_GT(classes.size(), 50u);
    std::vector<std::string> produced;
    for (const TypeRecord* type : classes)
    {
        Object* object = ProduceObject(type, type, 0, kMemBaseObject, CreationMode::kRegister);
        if (object == nullptr)
            continue;
        produced.push_back(type->className);
        auto* component = static_cast<Component*>(object);
        const InstanceID componentID = component->GetInstanceID();
        GameObject* holder = CreateGameObjectWithHideFlags("holder", false, kHideFlagNone, "Transform", nullptr);
        ASSERT_NE(holder, nullptr);
        component->SetGameObjectInternal(holder);
        {
            test::LogCapture log;
            component->CheckConsistency();
            EXPECT_TRUE(log.Contains("GameObject does not reference component")) << type->className;
        }
        EXPECT_GE(holder->GetComponentIndex(component), 0) << type->className;
        DestroyObjectImmediate(holder);
        Object* left = FindInInstanceIDMap(componentID, true);
        EXPECT_EQ(left, nullptr) << type->className << " outlived its game object";
        if (left != nullptr)
        {
            static_cast<Component*>(left)->SetGameObjectInternal(nullptr);
            DestroyObjectImmediate(left);
        }
    }
    // The renderers whose own checks once skipped the component's.
    for (const char* name : {"LineRenderer", "TrailRenderer", "SpriteMask", "MeshRenderer"})
        EXPECT_NE(std::find(produced.begin(), produced.end(), name), produced.end()) << name;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
