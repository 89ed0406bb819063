// A script sets and reads a link component's properties through the module's calls; the link
// lookup of the link records and the end setters' pending-update rule, called as scripts call them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/AI/Bindings/AIBindingFunctions.h"
#include "Modules/AI/Components/OffMeshLink.h"
#include "Modules/AI/Tests/Bindings/ScriptCalls.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ScriptArguments;

// Drives one link component both from a managed test script and through direct calls of the
// binding functions, then checks the native component. SetUp makes a holder carrying the link and
// two more objects whose transforms serve as the ends. Tests hand these over as managed objects
// through Managed, so the scripting manager has to live as long as the fixture. SetUp leaves the
// link disabled, so its properties can change without a link being made.
class OffMeshLinkScript : public testing::Test
{
protected:
    void SetUp() override
    {
        holder = CreateGameObject("Link", "Transform", nullptr);
        // The holder is inactive while the component is added and disabled, so activating it
        // afterwards finds the link already switched off.
        holder->SetActive(false);
        link = static_cast<OffMeshLink*>(AddComponent(*holder, OffMeshLink::GetStaticTypeRecord()));
        ASSERT_NE(link, nullptr);
        link->SetEnabled(false);
        holder->SetActive(true);
        start = CreateGameObject("Start", "Transform", nullptr);
        end = CreateGameObject("End", "Transform", nullptr);
    }
    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so the objects go while the
        // scripting manager is still there.
        for (GameObject* gameObject : {holder, start, end})
            DestroyObjectImmediate(gameObject);
    }
    MonoObject* Managed(Object* object) { return GetOrCreateManagedObject(object); }

    test::ScopedScriptingManager scripting;
    GameObject* holder = nullptr;
    GameObject* start = nullptr;
    GameObject* end = nullptr;
    OffMeshLink* link = nullptr;
};

TEST_F(OffMeshLinkScript, PropertiesSetFromAScriptReadBackAsTheirTableSays)
{
    ScriptArguments arguments;
    arguments.O(Managed(link)).O(Managed(start->QueryTransform())).O(Managed(end->QueryTransform()));
    const std::string text =
        test::ResultText(test::CallScriptMethod(test::kAITestScriptsSlot, "", "OffMeshLinkScripts", "RoundTrip", arguments.Pointers()));
    // Both ends read back; cost 2.5, one way, closed, auto update; area 4 under both names, not
    // occupied; the layer name sets the area; a cleared end reads null.
    EXPECT_EQ(text, "1 1 2.5 0 0 1 4 4 0 6 1");
    // The native side must agree with the text: the script cleared the start and kept the end.
    EXPECT_EQ(link->GetStartTransform(), nullptr);
    EXPECT_EQ(link->GetEndTransform(), end->QueryTransform());
    EXPECT_EQ(link->GetArea(), 6u);
    EXPECT_EQ(link->GetLinkRef(), 0u) << "a disabled component makes no link";
}

TEST_F(OffMeshLinkScript, EndSettersLeaveTheSameEndAloneAndLinkDataFindsOnlyLinks)
{
    MonoObject* self = Managed(link);
    MonoObject* a = Managed(start->QueryTransform());
    MonoObject* b = Managed(end->QueryTransform());
    // The end changes from null here, but auto update is still off, so no update becomes pending.
    OffMeshLink_set_startTransform(self, a);
    EXPECT_FALSE(link->GetNeedsUpdate()) << "without auto update";
    OffMeshLink_set_autoUpdatePositions(self, 2);
    EXPECT_TRUE(link->GetAutoUpdatePositions()) << "any non-zero byte is true";
    // Auto update is now on, so only the unchanged end can explain the missing update.
    OffMeshLink_set_startTransform(self, a);
    EXPECT_FALSE(link->GetNeedsUpdate()) << "the end it already has changes nothing";
    OffMeshLink_set_startTransform(self, b);
    EXPECT_TRUE(link->GetNeedsUpdate());
    EXPECT_EQ(OffMeshLink_get_startTransform(self), b);

    // The pointers are compared, so the lookup must return the very managed object the link
    // already has.
    EXPECT_EQ(OffMeshLinkData_GetOffMeshLinkInternal(link->GetInstanceID()), self);
    EXPECT_EQ(OffMeshLinkData_GetOffMeshLinkInternal(start->QueryTransform()->GetInstanceID()), nullptr) << "not a link component";
    EXPECT_EQ(OffMeshLinkData_GetOffMeshLinkInternal(0), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
