// MorixEngine.LODGroup from C# scripts (LODScripts.cs): SetLODs clamps, refuses heights that do
// not fall and keeps at most eight LODs, GetLODs answers null for renderers that are gone, the
// renderers a script lists are linked with the masks of their LODs, ForceLOD's warnings, the
// cross-fade duration's refusal, the properties, and a dead group throwing.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Rendering/LOD/LODGroup.h"
#include "Runtime/Rendering/LOD/LODGroupRegistry.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Runs the script methods of LODScripts against live LOD groups and compares the text they return:
// "returned" with what was read back, or an exception's type and message. Tests build groups and
// renderers on game objects of their own, call the script through Lod, then check the native
// group, the renderers or the registry for the same change. Log captures are opened just before
// the call under test, so the records they count come from that call and not from the set-up.
class LODGroupBindingsTest : public test::ObjectModelBindingTest
{
protected:
    LODGroup& MakeGroup(const char* name)
    {
        GameObject* gameObject = Make(name);
        return *static_cast<LODGroup*>(AddComponent(*gameObject, LODGroup::GetStaticTypeRecord()));
    }
    MeshRenderer& MakeRenderer(const char* name)
    {
        GameObject* gameObject = Make(name);
        return *static_cast<MeshRenderer*>(AddComponent(*gameObject, MeshRenderer::GetStaticTypeRecord()));
    }
    // Value arguments such as an index or a duration are passed as the address of a variable that
    // must live until the call returns; managed objects and arrays are passed as they are.
    template<class... Arguments>
    static std::string Lod(const char* method, Arguments... arguments)
    {
        return ScriptOf("LODScripts", method, arguments...);
    }
    // Builds a managed float[] of exactly as many elements as the list has. The values are written
    // straight into the array's storage, which plain floats allow because they hold no references
    // the garbage collector must be told about.
    static MonoArray* Floats(std::initializer_list<float> values)
    {
        MonoArray* array = NewManagedArray(GetCorlibClassTable()->singleClass, sizeof(float), values.size());
        int32_t i = 0;
        for (float value : values)
            *static_cast<float*>(ManagedArrayElementAddress(array, i++, sizeof(float))) = value;
        return array;
    }
};

TEST_F(LODGroupBindingsTest, SetLODsClampsAndRefusesRisingHeights)
{
    LODGroup& group = MakeGroup("Group");
    MonoObject* managed = M(&group);
    {
        test::LogCapture log;
        // The second height equals the first, and equal counts as not falling, so the whole call
        // is refused: the group still reads its three earlier LODs at 0.6, 0.3 and 0.1.
        EXPECT_EQ(Lod("SetHeights", managed, Floats({0.5f, 0.5f})), "returned [0.6,0][0.3,0][0.1,0] 0,1");
        // A fatal check, because the lines after it index the first record.
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Records()[0].message,
                  "SetLODs: Attempting to set LOD where the screen relative size is greater then or equal to a higher detail LOD level.");
        EXPECT_EQ(log.Records()[0].type, kLogTypeError);
    }
    // Moving the reference point to x = 4 gives the recalculation something to undo: the text
    // expected next ends in the same 0,1 as before the move.
    group.SetLocalReferencePoint(Vector3f(4.0f, 0.0f, 0.0f));
    // 1.5 is clamped to 1 and -0.2 to 0, and the clamped pair still falls, so it is accepted.
    EXPECT_EQ(Lod("SetHeights", managed, Floats({1.5f, -0.2f})), "returned [1,1][0,1] 0,1") << "the bounds are recalculated";
    {
        test::LogCapture log;
        // Nine heights that fall properly, so only their number is wrong. Just the first eight
        // characters, the word "returned", are compared.
        EXPECT_EQ(Lod("SetHeights", managed, Floats({0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f})).substr(0, 8), "returned");
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Records()[0].message, "SetLODs: Attempting to set more then the maximum number of LODS (8) clamping");
        EXPECT_EQ(log.Records()[0].type, kLogTypeWarning);
    }
    // Too many LODs is a warning and not a refusal: the ninth is dropped and the other eight are
    // stored.
    EXPECT_EQ(group.GetLODCount(), 8);
    EXPECT_EQ(Lod("SetNull", managed), "returned 0");
}

TEST_F(LODGroupBindingsTest, ListedRenderersAreLinkedAndGoneOnesReadAsNull)
{
    LODGroup& group = MakeGroup("Group");
    MeshRenderer& first = MakeRenderer("First");
    MeshRenderer& second = MakeRenderer("Second");
    EXPECT_EQ(Lod("SetRenderers", M(&group), M(&first), M(&second)), "returned");
    // Both start at values the expected results differ from, so the call has to fill them in.
    int32_t index = -1;
    uint8_t mask = 0;
    first.GetLODGroupInfo(index, mask);
    EXPECT_EQ(index, static_cast<int32_t>(group.GetLODGroupIndex()));
    // The renderer is listed in LODs 0 and 2, which gives 1 << 0 | 1 << 2 = 0x05. Bit 1 stays
    // clear because LOD 1 lists only the other renderer and a null.
    EXPECT_EQ(mask, 0x05);
    EXPECT_EQ(Lod("Describe", M(&group)), "[0.6,0 First][0.3,0 Second null][0.1,0 First]");
    // Destroying the renderer does not shorten the list of LOD 1: its place stays and reads as
    // null beside the null that was passed in.
    DestroyObjectImmediate(&second.GetGameObject());
    EXPECT_EQ(Lod("Describe", M(&group)), "[0.6,0 First][0.3,0 null null][0.1,0 First]");

    // A second group listing the renderer warns, naming the renderer, itself and the first.
    LODGroup& other = MakeGroup("Other");
    test::LogCapture log;
    // The cast gives the null a pointer type that the argument template can pass on as a managed
    // object.
    EXPECT_EQ(Lod("SetRenderers", M(&other), M(&first), static_cast<MonoObject*>(nullptr)), "returned");
    // Once per listing at each registration: SetLODs and the bounds' two setters each register.
    ASSERT_FALSE(log.Records().empty());
    for (const test::CapturedRecord& record : log.Records())
    {
        EXPECT_EQ(record.message, "Renderer 'First' is registered with more than one LODGroup ('Other' and 'Group').");
        EXPECT_EQ(record.instanceID, first.GetInstanceID());
    }
    // The first group keeps the renderer; the later listing does not take it over.
    EXPECT_EQ(first.GetLODGroup(), &group);
}

TEST_F(LODGroupBindingsTest, ForceLODWarnsWithoutContext)
{
    LODGroup& group = MakeGroup("Group");
    // The group starts with three LODs, 0 to 2, so 3 is the first index out of range.
    int32_t index = 3;
    {
        test::LogCapture log;
        EXPECT_EQ(Lod("Force", M(&group), &index), "returned");
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Records()[0].message, "SetLODs: Attempting to force a LOD outside the number available LODs");
        // Instance ID 0 means the message names no object as its context.
        EXPECT_EQ(log.Records()[0].instanceID, 0);
    }
    index = 1;
    EXPECT_EQ(Lod("Force", M(&group), &index), "returned");
    // Forcing LOD 1 sets bit 1 of the mask: 1 << 1 = 0x02.
    EXPECT_EQ(GetLODGroupRegistry()->GetRecord(group.GetLODGroupIndex()).forcedLODMask, 0x02);
    // The index is still the valid 1, so the warning that follows can only come from the group
    // being disabled.
    group.SetEnabled(false);
    test::LogCapture log;
    EXPECT_EQ(Lod("Force", M(&group), &index), "returned");
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].message, "SetLODs: Attempting to force a LOD on a disabled LODGroup");
}

TEST_F(LODGroupBindingsTest, TheDurationMustBePositive)
{
    // The duration belongs to the registry and not to a group, so a change made here outlives the
    // test unless it is put back.
    LODGroupRegistry& registry = *GetLODGroupRegistry();
    float duration = 0.0f;
    // Zero is the edge of the refused range. The 0.5 after the message is the duration read
    // afterwards, unchanged by the refused set.
    EXPECT_EQ(Lod("SetDuration", &duration), "System.ArgumentException|Duration must be positive. 0.5");
    duration = 0.25f;
    EXPECT_EQ(Lod("SetDuration", &duration), "returned 0.25");
    EXPECT_EQ(registry.GetCrossFadeAnimationDuration(), 0.25f);
    // Restores the 0.5 read above for the tests that run later.
    registry.SetCrossFadeAnimationDuration(0.5f);
}

TEST_F(LODGroupBindingsTest, PropertiesReadBackAndADeadGroupThrows)
{
    LODGroup& group = MakeGroup("Group");
    MonoObject* managed = M(&group);
    EXPECT_EQ(Lod("Properties", managed), "3.5 2 Percentage True False 3");
    EXPECT_EQ(group.GetSize(), 3.5f);
    EXPECT_TRUE(group.GetEnabled());
    EXPECT_EQ(Lod("CallOn", managed), "returned MorixEngine.LOD[]");
    // The managed object outlives the native group, so the script can still call on it. The text
    // then holds two exceptions, both with an empty message.
    DestroyObjectImmediate(&group.GetGameObject());
    EXPECT_EQ(Lod("CallOn", managed), "System.NullReferenceException| System.NullReferenceException|");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
