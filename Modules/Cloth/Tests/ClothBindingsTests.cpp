// The cloth's 58 internal calls as scripts reach them: C# of the cloth test scripts
// (ClothScripts.cs) on the real runtime against a cloth of the test's making. The table against
// the scripting surface's list written out by hand, the clamps of the setters, coefficients,
// colliders, lists, vertices, fading and the NullReferenceException of a destroyed wrapper.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Modules/Cloth/Tests/ClothTestSupport.h"
#include "Modules/Physics/Colliders/CapsuleCollider.h"
#include "Modules/Physics/Colliders/SphereCollider.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix::test
{
namespace
{
// Runs C# test methods against a native cloth and checks both sides. A test makes a ribbon cloth,
// hands its managed wrapper to a method of ClothScripts through Call, compares the returned text,
// and then reads the same cloth or its PhysX actor directly. A setter that only fools its own
// getter therefore still fails.
class ClothBindingsTest : public ClothTest
{
protected:
    void SetUp() override
    {
        // The base set-up installs the cloth interface and time manager; the bindings follow,
        // before any test makes its first script call.
        ClothTest::SetUp();
        RegisterClothBindings();
    }

    // Invokes the named ClothScripts method and turns its result into text. An exception also
    // comes back as text, so a test can compare it like any other answer, as the destroyed-cloth
    // test does with "NullReferenceException[]".
    std::string Call(const char* method, std::vector<void*> arguments)
    {
        return ResultText(CallScriptMethod(kClothTestScriptsSlot, "", "ClothScripts", method, std::move(arguments)));
    }

    // Gives the wrapper as a raw pointer, which keeps nothing alive by itself. A test that needs
    // the wrapper after its cloth is destroyed must hold it through a GC handle.
    static MonoObject* Managed(Object* object) { return GetOrCreateManagedObject(object); }

    // As a fixture member it is built before SetUp and destroyed after TearDown, so it is there
    // for the whole of both.
    ScopedScriptingManager scripting;
};
} // namespace

// Position matters as well as spelling: entry i of the table must equal entry i of the list, so a
// reordered table fails too.
TEST_F(ClothBindingsTest, TheTableIsTheScriptingSurfacesList)
{
    const std::vector<std::string> expected = {"get_sleepThreshold",
                                               "set_sleepThreshold",
                                               "get_bendingStiffness",
                                               "set_bendingStiffness",
                                               "get_stretchingStiffness",
                                               "set_stretchingStiffness",
                                               "get_damping",
                                               "set_damping",
                                               "INTERNAL_get_externalAcceleration",
                                               "INTERNAL_set_externalAcceleration",
                                               "INTERNAL_get_randomAcceleration",
                                               "INTERNAL_set_randomAcceleration",
                                               "get_useGravity",
                                               "set_useGravity",
                                               "get_selfCollision",
                                               "set_selfCollision",
                                               "get_enabled",
                                               "set_enabled",
                                               "get_vertices",
                                               "get_normals",
                                               "get_friction",
                                               "set_friction",
                                               "get_collisionMassScale",
                                               "set_collisionMassScale",
                                               "get_useContinuousCollision",
                                               "set_useContinuousCollision",
                                               "get_enableContinuousCollision",
                                               "set_enableContinuousCollision",
                                               "get_useVirtualParticles",
                                               "set_useVirtualParticles",
                                               "INTERNAL_CALL_ClearTransformMotion",
                                               "get_coefficients",
                                               "set_coefficients",
                                               "get_worldVelocityScale",
                                               "set_worldVelocityScale",
                                               "get_worldAccelerationScale",
                                               "set_worldAccelerationScale",
                                               "SetEnabledFading",
                                               "get_clothSolverFrequency",
                                               "set_clothSolverFrequency",
                                               "get_capsuleColliders",
                                               "set_capsuleColliders",
                                               "get_sphereColliders",
                                               "set_sphereColliders",
                                               "get_useTethers",
                                               "set_useTethers",
                                               "get_stiffnessFrequency",
                                               "set_stiffnessFrequency",
                                               "get_selfCollisionDistance",
                                               "set_selfCollisionDistance",
                                               "get_selfCollisionStiffness",
                                               "set_selfCollisionStiffness",
                                               "GetVirtualParticleIndicesMono",
                                               "SetVirtualParticleIndicesMono",
                                               "GetVirtualParticleWeightsMono",
                                               "SetVirtualParticleWeightsMono",
                                               "GetSelfAndInterCollisionIndicesMono",
                                               "SetSelfAndInterCollisionIndicesMono"};
    size_t count = 0;
    const char* const* names = GetClothBindingNames(count);
    // An assert, because the loop below indexes the list by the table's count and would run past
    // its end if the table were longer.
    ASSERT_EQ(count, expected.size());
    // Table entries carry the class prefix that the list leaves out; the first one is
    // "MorixEngine.Cloth::get_sleepThreshold".
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(names[i], "MorixEngine.Cloth::" + expected[i]);
}

// Each setter's clamp as the getter answers it; selfCollision stays false; the engine cloth
// takes the values.
TEST_F(ClothBindingsTest, AccessorsClampAndReachTheEngineCloth)
{
    Mesh& mesh = Ribbon(3, 3, 0.5f);
    const RibbonCloth made = MakeCloth(mesh, 3, false);
    void* arguments[] = {Managed(made.cloth)};
    // The whole answer is one string, so a change to any single accessor shows up here. The engine
    // checks that follow tell a value that reached PhysX from one that was merely stored in the
    // component.
    EXPECT_EQ(Call("Accessors", {arguments[0]}), "1 0 0.5 1 0 1 1 0 0 2 0.25 0.75 False False False True False 1,2,3 4,5,6 True");
    physx::PxCloth* engine = made.cloth->GetEngineCloth();
    ASSERT_NE(engine, nullptr);
    // Bending and stretching stiffness go to different fabric phases. They end at opposite values,
    // 1 and 0, so setters wired to each other's phase would be caught.
    EXPECT_EQ(engine->getStretchConfig(physx::PxClothFabricPhaseType::eBENDING).stiffness, 1.0f);
    EXPECT_EQ(engine->getStretchConfig(physx::PxClothFabricPhaseType::eVERTICAL).stiffness, 0.0f);
    // The script sets one number, and the engine holds it once for each axis.
    EXPECT_EQ(engine->getDampingCoefficient(), physx::PxVec3(0.5f));
    EXPECT_EQ(engine->getFrictionCoefficient(), 1.0f);
    EXPECT_EQ(engine->getSolverFrequency(), 1.0f);
    // The sense is inverted here: gravity switched off on the cloth means the disable flag is set
    // on the actor.
    EXPECT_TRUE(engine->getActorFlags().isSet(physx::PxActorFlag::eDISABLE_GRAVITY));
    EXPECT_FALSE(engine->getClothFlags().isSet(physx::PxClothFlag::eSWEPT_CONTACT));
    EXPECT_EQ(engine->getLinearInertiaScale(), physx::PxVec3(0.75f));
    // The 3 x 3 ribbon has 2 x 2 cells of two triangles each, which gives the 8.
    EXPECT_EQ(engine->getNbVirtualParticles(), 8u) << "one per triangle of the 3 x 3 ribbon";
}

// The coefficients read as a copy; a set of another length logs and changes nothing; one of
// the same length lands.
TEST_F(ClothBindingsTest, CoefficientsMustMatchTheParticles)
{
    Mesh& mesh = Ribbon(2, 2, 0.5f);
    const RibbonCloth made = MakeCloth(mesh, 2, false);
    // Capturing starts before the script call so that the rejected set is recorded.
    LogCapture log;
    // 3.40282347E+38 is the largest finite float, the maxDistance of an unconstrained particle.
    // The second 4 is the length again: the rejected array did not resize the coefficients.
    EXPECT_EQ(Call("Coefficients", {Managed(made.cloth)}), "4 3.40282347E+38 4 1.5 0.25");
    bool logged = false;
    // Text and instance ID must match on the same record, so the message has to be logged with no
    // object attached to it.
    for (const CapturedRecord& record : log.Records())
        logged |=
            record.message.find("Number of coefficients must match number of vertices!") != std::string::npos && record.instanceID == 0;
    EXPECT_TRUE(logged);
    // Index 3 is the last of the four particles. Reading it natively shows that the accepted set
    // reached the component and not just the script's copy.
    EXPECT_EQ(made.cloth->GetCoefficients()[3].maxDistance, 1.5f);
    EXPECT_TRUE(made.cloth->HasFixedParticles() == false) << "fixedness is decided at set-up only";
}

// Collider arrays: a null element is instance ID 0 and skipped; null arrays throw with their
// texts; a pair with one missing collider gives one sphere.
TEST_F(ClothBindingsTest, CollidersRoundTripAndNullArraysThrow)
{
    Mesh& mesh = Ribbon(2, 2, 0.5f);
    const RibbonCloth made = MakeCloth(mesh, 2, false);
    GameObject* ball = Node("ball");
    auto* sphere = Add<SphereCollider>(*ball);
    GameObject* pill = Node("pill");
    auto* capsule = Add<CapsuleCollider>(*pill);
    // The tail of the string holds the texts of the two exceptions, so their wording is checked
    // along with the round trip.
    EXPECT_EQ(Call("Colliders", {Managed(made.cloth), Managed(sphere), Managed(capsule)}),
              "1 True True 2 True True capsuleColliders array is null sphereColliders array is null");
    // Asserted because the next line reads element 1.
    ASSERT_EQ(made.cloth->GetCapsuleColliders().size(), 2u);
    // The null keeps its slot in the array as ID 0. It is dropped only when the engine shapes are
    // built, which is why two entries here give one engine capsule below.
    EXPECT_EQ(made.cloth->GetCapsuleColliders()[1].GetInstanceID(), 0);
    EXPECT_EQ(made.cloth->GetUniqueSpheres().size(), 1u);
    // The lone sphere, then the capsule's two spheres numbered after it.
    EXPECT_EQ(made.cloth->GetEngineCloth()->getNbCollisionSpheres(), 3u);
    // Only the pill makes a capsule. The sphere pair with one side missing adds a sphere but no
    // capsule, so the totals are 1 + 2 = 3 spheres and 1 capsule.
    EXPECT_EQ(made.cloth->GetEngineCloth()->getNbCollisionCapsules(), 1u);
}

// The list calls: only the self-and-inter getter sets the count; setters grow and never
// shrink; a short backing array is replaced by one of the needed length.
TEST_F(ClothBindingsTest, ListCallsFillAndGrow)
{
    Mesh& mesh = Ribbon(2, 2, 0.5f);
    const RibbonCloth made = MakeCloth(mesh, 2, false);
    // The ribbon has four particles and two triangles, and the expected numbers hold for a cloth
    // of that size only.
    EXPECT_EQ(Call("Lists", {Managed(made.cloth)}), "0 3 312 0 3 6");
    // The three indices must be found both in the component, which stores them, and in the engine
    // cloth, which uses them.
    EXPECT_EQ(made.cloth->GetSelfAndInterCollisionIndices().size(), 3u);
    EXPECT_EQ(made.cloth->GetEngineCloth()->getNbSelfCollisionIndices(), 3u);
    EXPECT_EQ(made.cloth->GetEngineCloth()->getNbVirtualParticles(), 2u);
}

// vertices and normals are empty before the first read-back and hold the particles after.
TEST_F(ClothBindingsTest, VerticesFollowTheReadBack)
{
    Mesh& mesh = Ribbon(3, 3, 0.5f);
    const RibbonCloth made = MakeCloth(mesh, 3, true);
    // Both counts are 9, from 3 x 3 vertices with no two at the same place. No frame has run at
    // this point.
    EXPECT_EQ(Call("Vertices", {Managed(made.cloth)}), "9 9") << "the welded set-up positions";
    // One whole frame schedules and finishes the simulation; the counts must be the same
    // afterwards.
    Frame();
    EXPECT_EQ(Call("Vertices", {Managed(made.cloth)}), "9 9");
}

// The script changes the cloth's enabled state and fading, and the native getters then show what
// the component was left with.
TEST_F(ClothBindingsTest, EnabledAndFadingReachTheComponent)
{
    Mesh& mesh = Ribbon(2, 2, 0.5f);
    const RibbonCloth made = MakeCloth(mesh, 2, false);
    EXPECT_EQ(Call("Fading", {Managed(made.cloth)}), "False True");
    EXPECT_TRUE(made.cloth->GetEnabled());
    // Disabling releases the engine cloth and enabling builds another, so a non-null pointer shows
    // that the cloth ended up built and not just flagged as enabled.
    EXPECT_NE(made.cloth->GetEngineCloth(), nullptr);
    // Fading advances with frames, and this test runs none, so the fade is still at 0.
    EXPECT_EQ(made.cloth->GetFadeCurrent(), 0.0f);
}

// The wrapper outlives its native cloth here, the state a script is in when it keeps a reference
// to a destroyed component.
TEST_F(ClothBindingsTest, ADestroyedClothThrowsNullReferenceException)
{
    Mesh& mesh = Ribbon(2, 2, 0.5f);
    const RibbonCloth made = MakeCloth(mesh, 2, false);
    // The wrapper has to be fetched while the cloth is alive, since it is made from the native
    // object.
    MonoObject* managed = Managed(made.cloth);
    // The handle keeps the wrapper from being collected. The 0 means it is not pinned, so the
    // collector may move it; later code asks the handle for the target instead of reusing this
    // pointer.
    const uint32_t handle = g_ScriptingRuntime.mono_gchandle_new(managed, 0);
    // From here on made.cloth dangles, and only the handle may be used.
    DestroyObjectImmediate(made.cloth);
    EXPECT_EQ(Call("Destroyed", {g_ScriptingRuntime.mono_gchandle_get_target(handle)}), "NullReferenceException[]");
    // Freed after the last use; until then the handle roots the wrapper.
    g_ScriptingRuntime.mono_gchandle_free(handle);
}

// Every one of the 58 calls on a wrapper whose cloth is gone throws NullReferenceException:
// the script's table answers the names that threw, checked against the binding table.
TEST_F(ClothBindingsTest, EveryCallOfADestroyedClothThrowsNullReferenceException)
{
    Mesh& mesh = Ribbon(2, 2, 0.5f);
    const RibbonCloth made = MakeCloth(mesh, 2, false);
    MonoObject* managed = Managed(made.cloth);
    const uint32_t handle = g_ScriptingRuntime.mono_gchandle_new(managed, 0);
    DestroyObjectImmediate(made.cloth);
    size_t count = 0;
    const char* const* names = GetClothBindingNames(count);
    // The literal count makes a call added to or removed from the table fail here, so the script's
    // own table has to be brought in line.
    ASSERT_EQ(count, 58u);
    const std::string prefix = "MorixEngine.Cloth::";
    std::string expected;
    // Joins the bare names with single spaces in table order: "get_sleepThreshold
    // set_sleepThreshold ...". A call that does not throw is absent from the script's answer, and
    // the difference between the two strings names it.
    for (size_t i = 0; i < count; ++i)
        expected += (i > 0 ? " " : "") + std::string(names[i]).substr(prefix.size());
    EXPECT_EQ(Call("EveryCallUnbound", {g_ScriptingRuntime.mono_gchandle_get_target(handle)}), expected);
    g_ScriptingRuntime.mono_gchandle_free(handle);
}
} // namespace morix::test
