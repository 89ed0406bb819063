// Light probe groups in their global list: enabled groups on active game objects, most
// recently enabled first, each listed once.
#include "Runtime/Rendering/LightingData/LightProbeGroup.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Copies the group pointers out of the linked list so that a whole order can be compared in one
// expectation. The walk stops at the End() node without reading its group.
std::vector<LightProbeGroup*> Listed()
{
    std::vector<LightProbeGroup*> groups;
    LightProbeGroupList& list = GetLightProbeGroupList();
    for (LightProbeGroupNode* node = list.First(); node != list.End(); node = node->next)
        groups.push_back(node->group);
    return groups;
}

TEST(LightProbeGroupList, EnablingMovesAGroupToTheFrontAndDisablingUnlistsIt)
{
    // The list is global, so a group left listed by other code would upset every exact comparison
    // below. The assertion ends the test before anything is created.
    ASSERT_TRUE(Listed().empty());
    GameObject* first = CreateGameObject("First", "Transform", "LightProbeGroup", nullptr);
    GameObject* second = CreateGameObject("Second", "Transform", "LightProbeGroup", nullptr);
    LightProbeGroup* a = first->QueryComponent<LightProbeGroup>();
    LightProbeGroup* b = second->QueryComponent<LightProbeGroup>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Listed(), (std::vector<LightProbeGroup*>{b, a})) << "newest first";

    a->SetEnabled(false);
    EXPECT_EQ(Listed(), (std::vector<LightProbeGroup*>{b}));
    EXPECT_FALSE(a->IsListed());
    a->RemoveFromManager();
    EXPECT_EQ(Listed(), (std::vector<LightProbeGroup*>{b})) << "unlisting an unlisted group changes nothing";
    a->SetEnabled(true);
    EXPECT_EQ(Listed(), (std::vector<LightProbeGroup*>{a, b}));
    b->AddToManager();
    EXPECT_EQ(Listed(), (std::vector<LightProbeGroup*>{b, a})) << "moved, not listed twice";

    // Deactivating the game object unlists b without SetEnabled being called on it.
    second->SetActive(false);
    EXPECT_EQ(Listed(), (std::vector<LightProbeGroup*>{a}));
    // a is still listed when its object is destroyed, so destruction itself has to unlink the
    // node; otherwise the next walk would follow a node of a dead group.
    DestroyObjectImmediate(first);
    EXPECT_TRUE(Listed().empty());
    DestroyObjectImmediate(second);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
