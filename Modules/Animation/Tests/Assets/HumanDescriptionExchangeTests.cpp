/*
 * Checks that a human description survives the crossing between its managed struct and the
 * engine's `HumanDescription`, and that scripts reach human traits and avatars through the
 * animation module's calls. The first fixture gets boxed descriptions from a test script, converts
 * them, and compares the two sides as text that the script itself prints. The second builds on it:
 * it registers the module's calls, runs script methods that use them, and holds the answers
 * against direct native calls. Layout is tested as well, because the fixture views unboxed managed
 * memory as native records.
 */
#include "Modules/Animation/Assets/HumanDescriptionExchange.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/Bindings/AnimationModuleBindings.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/HumanTrait.h"
#include "Modules/Animation/Tests/Fixtures/HumanoidHierarchy.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class HumanDescriptionExchangeTest : public testing::Test
{
protected:
    // The assertions here are fatal, so a class that can't be found ends the setup at once and
    // googletest skips the test body, which would otherwise use a null class.
    void SetUp() override
    {
        MonoImage* scripts = test::BootManager().GetAssemblyImage(test::kAnimationTestScriptsSlot);
        m_Scripts = g_ScriptingRuntime.mono_class_from_name(scripts, "Morix.AnimationTests", "HumanDescriptions");
        ASSERT_NE(m_Scripts, nullptr);
        MonoImage* module = test::BootManager().GetAssemblyImage(test::kAnimationModuleSlot);
        m_Description = GetManagedClassFromName(module, "MorixEngine", "HumanDescription");
        ASSERT_NE(m_Description, nullptr);
    }

    // The boxed description a script method returns.
    MonoObject* Make(const char* method)
    {
        // The 0 is the parameter count, part of the lookup: a method of this name that takes
        // arguments is not found.
        MonoMethod* make = g_ScriptingRuntime.mono_class_get_method_from_name(m_Scripts, method, 0);
        EXPECT_NE(make, nullptr) << method;
        MonoObject* exception = nullptr;
        // The null instance means the script method must be static. A managed exception lands in
        // `exception` instead of unwinding through native code, and a returned struct comes back
        // boxed.
        MonoObject* boxed = g_ScriptingRuntime.mono_runtime_invoke(make, nullptr, nullptr, &exception);
        EXPECT_EQ(exception, nullptr);
        return boxed;
    }
    // The reference points into the boxed object itself, so writing through it changes the box,
    // and it must not outlive that object.
    static ManagedHumanDescription& Data(MonoObject* boxed) { return *static_cast<ManagedHumanDescription*>(UnboxManagedValue(boxed)); }
    // The script formats the struct, so two descriptions can be compared whole as strings and a
    // mismatch prints both.
    std::string Describe(ManagedHumanDescription& description)
    {
        MonoMethod* describe = g_ScriptingRuntime.mono_class_get_method_from_name(m_Scripts, "Describe", 1);
        // Mono takes a value-type argument as a pointer to its raw data, not as a boxed object.
        void* arguments[] = {&description};
        MonoObject* exception = nullptr;
        MonoObject* text = g_ScriptingRuntime.mono_runtime_invoke(describe, nullptr, arguments, &exception);
        EXPECT_EQ(exception, nullptr);
        return test::ToStdString(reinterpret_cast<MonoString*>(text));
    }
    // A new managed description filled from the engine's.
    std::string RoundTrip(const HumanDescription& description)
    {
        // The new box is filled in place through `Data`, so nothing needs boxing again before
        // `Describe` reads it.
        MonoObject* boxed = NewManagedObject(m_Description);
        HumanDescriptionToManaged(description, Data(boxed));
        return Describe(Data(boxed));
    }

    // The module's class table, which the new arrays' element classes come from, needs the
    // manager in its slot.
    test::ScopedScriptingManager m_Manager;
    MonoClass* m_Scripts = nullptr;
    MonoClass* m_Description = nullptr;
};

// Mono counts a struct field's offset from the start of the boxed object, whose header is two
// pointers, 16 bytes on a 64-bit build. Taking 16 off gives the offset within the bare struct, as
// `offsetof` does: a reported 24 becomes 8. A missing field fails the test and yields 0 instead of
// dereferencing null.
uint32_t FieldOffset(MonoClass* klass, const char* name)
{
    MonoClassField* field = GetManagedClassField(klass, name);
    EXPECT_NE(field, nullptr) << name;
    return field != nullptr ? GetManagedFieldOffset(field) - 16 : 0;
}

// A field added, moved or resized on one side only shows up here, before the conversion tests read
// the wrong bytes.
TEST_F(HumanDescriptionExchangeTest, TheNativeRecordsLieAsTheManagedOnes)
{
    MonoImage* module = test::BootManager().GetAssemblyImage(test::kAnimationModuleSlot);
    MonoClass* bone = GetManagedClassFromName(module, "MorixEngine", "HumanBone");
    MonoClass* limit = GetManagedClassFromName(module, "MorixEngine", "HumanLimit");
    MonoClass* skeleton = GetManagedClassFromName(module, "MorixEngine", "SkeletonBone");
    ASSERT_NE(bone, nullptr);
    ASSERT_NE(limit, nullptr);
    ASSERT_NE(skeleton, nullptr);
    // Element size matters apart from the field offsets: with a wrong stride the first array
    // element would read correctly and each later one would drift further off. `HumanLimit` is
    // embedded in the bone, so its place is checked through the bone's `limit` field.
    EXPECT_EQ(GetManagedArrayElementSize(bone), int32_t(sizeof(ManagedHumanBone)));
    EXPECT_EQ(GetManagedArrayElementSize(skeleton), int32_t(sizeof(ManagedSkeletonBone)));
    EXPECT_EQ(FieldOffset(bone, "m_HumanName"), offsetof(ManagedHumanBone, humanName));
    EXPECT_EQ(FieldOffset(bone, "limit"), offsetof(ManagedHumanBone, limit));
    EXPECT_EQ(FieldOffset(limit, "m_AxisLength"), offsetof(ManagedHumanLimit, axisLength));
    EXPECT_EQ(FieldOffset(limit, "m_UseDefaultValues"), offsetof(ManagedHumanLimit, useDefaultValues));
    EXPECT_EQ(FieldOffset(skeleton, "parentName"), offsetof(ManagedSkeletonBone, parentName));
    EXPECT_EQ(FieldOffset(skeleton, "rotation"), offsetof(ManagedSkeletonBone, rotation));
    EXPECT_EQ(FieldOffset(skeleton, "scale"), offsetof(ManagedSkeletonBone, scale));
    EXPECT_EQ(FieldOffset(m_Description, "skeleton"), offsetof(ManagedHumanDescription, skeleton));
    EXPECT_EQ(FieldOffset(m_Description, "m_ArmTwist"), offsetof(ManagedHumanDescription, armTwist));
    EXPECT_EQ(FieldOffset(m_Description, "m_FeetSpacing"), offsetof(ManagedHumanDescription, feetSpacing));
    EXPECT_EQ(FieldOffset(m_Description, "m_HasTranslationDoF"), offsetof(ManagedHumanDescription, hasTranslationDoF));
}

// The same native description is filled twice, first from a full managed one and then from an
// empty one, so leftovers from an earlier fill would be noticed.
TEST_F(HumanDescriptionExchangeTest, ASkeletonOnlyDescriptionArrivesInOrderAndGoesBackWhole)
{
    MonoObject* boxed = Make("SkeletonOnly");
    ASSERT_NE(boxed, nullptr);
    HumanDescription description;
    // Entries from before are replaced, not kept.
    description.humanBones.resize(2);
    HumanDescriptionFromManaged(Data(boxed), description);
    EXPECT_TRUE(description.humanBones.empty());
    // This is fatal because the loop below indexes three entries.
    ASSERT_EQ(description.skeletonBones.size(), 3u);
    const char* names[] = {"Rig", "Hips", "Spine"};
    // The root's parent is an empty name, not a missing entry.
    const char* parents[] = {"", "Rig", "Hips"};
    for (size_t i = 0; i < 3; ++i)
    {
        const SkeletonBone& bone = description.skeletonBones[i];
        EXPECT_STREQ(bone.name.c_str(), names[i]);
        EXPECT_STREQ(bone.parentName.c_str(), parents[i]);
        // The values depend on the index, so swapped or repeated bones fail: position y runs 2, 4,
        // 6 and scale y runs 1, 2, 3.
        EXPECT_EQ(bone.position.y, 2.0f * float(i + 1));
        EXPECT_EQ(bone.rotation.y, -0.5f);
        EXPECT_EQ(bone.scale.y, float(i + 1));
    }
    // Exact float comparison is intended: the values have to cross without any arithmetic or
    // rounding.
    EXPECT_EQ(description.armTwist, 0.1f);
    EXPECT_EQ(description.foreArmTwist, 0.2f);
    EXPECT_EQ(description.legTwist, 0.4f);
    EXPECT_EQ(description.feetSpacing, 0.07f);
    EXPECT_TRUE(description.hasTranslationDoF);
    EXPECT_EQ(RoundTrip(description), Describe(Data(boxed)));

    // Null arrays empty the engine's lists.
    HumanDescriptionFromManaged(Data(Make("Empty")), description);
    EXPECT_TRUE(description.skeletonBones.empty());
    // The flag was true after the first fill, so this also proves that it is overwritten rather
    // than left alone.
    EXPECT_FALSE(description.hasTranslationDoF);
}

// The managed limit says "use default values" and the native one "use custom limit", so the flag
// has to be negated in each direction.
TEST_F(HumanDescriptionExchangeTest, LimitFlagsInvertBothWaysAndNamesKeepTheirBytes)
{
    MonoObject* boxed = Make("WithLimits");
    ASSERT_NE(boxed, nullptr);
    HumanDescription description;
    HumanDescriptionFromManaged(Data(boxed), description);
    ASSERT_EQ(description.humanBones.size(), 3u);
    const HumanBoneMapping& defaults = description.humanBones[0];
    const HumanBoneMapping& custom = description.humanBones[1];
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the `f` of "fte" would become part of `\xBC`. The `c` of "code" below needs the same split.
    EXPECT_EQ(std::string(defaults.boneName.c_str()), "H\xC3\xBC"
                                                      "fte");
    // This name holds three-byte UTF-8 characters and a four-byte one. The latter is a surrogate
    // pair in a managed UTF-16 string, so converting each code unit separately would corrupt it.
    EXPECT_EQ(std::string(custom.boneName.c_str()), "\xE8\x85\xB0\xE6\xA4\x8E \xF0\x9F\xA6\xB4");
    EXPECT_STREQ(custom.humanName.c_str(), "Spine");
    EXPECT_FALSE(defaults.limit.useCustomLimit);
    EXPECT_TRUE(custom.limit.useCustomLimit);
    EXPECT_TRUE(description.humanBones[2].limit.useCustomLimit) << "a flag byte of 2 is not exactly true";
    EXPECT_EQ(custom.limit.min.z, -30.0f);
    EXPECT_EQ(custom.limit.max.y, 20.0f);
    EXPECT_EQ(custom.limit.center.x, 1.0f);
    EXPECT_EQ(custom.limit.axisLength, 0.25f);
    ASSERT_EQ(description.skeletonBones.size(), 1u);
    EXPECT_EQ(std::string(description.skeletonBones[0].name.c_str()), "\xC3\x9Cn\xC3\xAF"
                                                                      "code");

    // Back in script: the same bytes, the defaults' flag true and every custom one false.
    std::string expected = Describe(Data(boxed));
    // The script prints the raw flag byte, so the odd bone's line ends in 2. Natively that bone is
    // custom, and going back it is written as a plain false, so the expected text changes from 2
    // to 0 at that single place.
    const size_t odd = expected.find(" 2\n");
    // Fatal, since `replace` with `npos` as its position would throw.
    ASSERT_NE(odd, std::string::npos);
    expected.replace(odd, 3, " 0\n");
    EXPECT_EQ(RoundTrip(description), expected);
}
// Scripts reach the human traits and avatars through the module's calls: bones in the public
// order, muscles as they are.
class AvatarCallsTest : public HumanDescriptionExchangeTest
{
protected:
    // The base setup runs first because it finds the description class these tests also use. The
    // bindings and name tables must be ready before a test makes its first `Call`.
    void SetUp() override
    {
        HumanDescriptionExchangeTest::SetUp();
        RegisterAnimationModuleBindings();
        HumanTrait::InitializeNameTables();
        MonoImage* scripts = test::BootManager().GetAssemblyImage(test::kAnimationTestScriptsSlot);
        m_Calls = g_ScriptingRuntime.mono_class_from_name(scripts, "Morix.AnimationTests", "AvatarCalls");
        ASSERT_NE(m_Calls, nullptr);
    }
    // Each entry of `arguments` follows Mono's convention: an object reference is passed as the
    // object pointer itself, a value type as a pointer to its data. The method is chosen by name
    // and parameter count, so `parameters` must equal the number of entries.
    MonoObject* Call(const char* method, int parameters, void** arguments)
    {
        MonoMethod* call = g_ScriptingRuntime.mono_class_get_method_from_name(m_Calls, method, parameters);
        EXPECT_NE(call, nullptr) << method;
        MonoObject* exception = nullptr;
        MonoObject* result = g_ScriptingRuntime.mono_runtime_invoke(call, nullptr, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result;
    }

    MonoClass* m_Calls = nullptr;
};

TEST_F(AvatarCallsTest, HumanTraitsAnswerInThePublicBoneOrder)
{
    // Public 54 is the upper chest (muscles 6 to 8 on z, y, x), public 10 the head under the neck
    // (public 9); muscle 60 moves the left index finger's first bone (internal 28, public 27).
    EXPECT_EQ(test::ToStdString(reinterpret_cast<MonoString*>(Call("HumanTraitFacts", 0, nullptr))),
              "95 55 15 8,7,6 54 27 -1 9 -1 -1 False True UpperChest|55 Right Little 3 Stretched|95 -40 0");
}

// Script and native code ask the same avatar the same questions, the script with public bone ids
// and the native side with internal ones, so a wrong translation shows as differing values.
TEST_F(AvatarCallsTest, ScriptsBuildAvatarsAndQueryTheirBonesThroughTheCalls)
{
    test::TransformTree tree;
    test::BuildHumanoid(tree);
    const HumanDescription description = test::HumanoidDescription(tree);
    MonoObject* boxed = NewManagedObject(m_Description);
    HumanDescriptionToManaged(description, Data(boxed));
    // The game object is a reference and goes in as it is, while the description is a struct and
    // goes in unboxed.
    void* build[] = {GetOrCreateManagedObject(&tree.Root()), UnboxManagedValue(boxed)};
    MonoObject* managed = Call("BuildHuman", 2, build);
    Avatar* avatar = NativeOfManaged<Avatar>(managed);
    ASSERT_NE(avatar, nullptr);
    ASSERT_TRUE(avatar->IsHuman());
    EXPECT_NE(avatar->GetInstanceID(), 0);

    // The same build natively answers every query with the internal ids.
    const int32_t publicBones[] = {14, 54, 27, -1, 55};
    // Entry by entry the internal ids for the public ones above: 14 becomes 15 and 27 becomes 28,
    // while 54, the upper chest, becomes 9. Both -1 and 55, one past the last public bone, become
    // -1, so bad ids are compared too.
    const int32_t bones[] = {15, 9, 28, -1, -1};
    MonoArray* ids = NewManagedArray(g_ScriptingRuntime.mono_get_int32_class(), 4, 5);
    for (int32_t i = 0; i < 5; ++i)
        *static_cast<int32_t*>(ManagedArrayElementAddress(ids, i, 4)) = publicBones[i];
    void* ask[] = {managed, ids};
    MonoArray* answers = reinterpret_cast<MonoArray*>(Call("Ask", 2, ask));
    // Each bone gives 21 floats: axis length 1, pre-rotation 4, post-rotation 4, limit sign 3,
    // roll 4, rebuilt rotation 4, collider 1. Two more follow the five blocks, 107 in all.
    ASSERT_EQ(ManagedArrayLength(answers), 5 * 21 + 2);
    const float* values = static_cast<const float*>(ManagedArrayElementAddress(answers, 0, 4));
    for (int32_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(publicBones[i]);
        const float* v = values + 21 * i;
        const float4 pre = avatar->GetPreRotation(bones[i]);
        const float4 post = avatar->GetPostRotation(bones[i]);
        const float3 sign = avatar->GetLimitSign(bones[i]);
        // Only the avatar and the ids are passed to `Ask`, so these inputs, and the two
        // quaternions below, must equal the constants in the script.
        const float4 roll = avatar->GetZYRoll(bones[i], float3(0.3f, -0.2f, 0.5f));
        const float4 rebuilt = avatar->GetZYPostQ(bones[i], float4(0.0f, 0.6f, 0.0f, 0.8f), float4(0.6f, 0.0f, 0.0f, 0.8f));
        // The order must match the order in which the script writes its block, as the comparison
        // goes purely by position.
        const float expected[21] = {avatar->GetAxisLength(bones[i]),
                                    pre.x,
                                    pre.y,
                                    pre.z,
                                    pre.w,
                                    post.x,
                                    post.y,
                                    post.z,
                                    post.w,
                                    sign.x,
                                    sign.y,
                                    sign.z,
                                    roll.x,
                                    roll.y,
                                    roll.z,
                                    roll.w,
                                    rebuilt.x,
                                    rebuilt.y,
                                    rebuilt.z,
                                    rebuilt.w,
                                    avatar->HasCollider(bones[i]) ? 1.0f : 0.0f};
        for (int k = 0; k < 21; ++k)
            EXPECT_EQ(v[k], expected[k]) << k;
    }
    // Without this, both sides answering zero for everything would pass.
    EXPECT_NE(values[0], 0.0f) << "the right upper arm has an axis length";
    // The two trailing values sit at indices 105 and 106.
    EXPECT_EQ(values[5 * 21], 1.0f);
    EXPECT_EQ(values[5 * 21 + 1], 1.0f);

    // Changes reach the blob: one axis of the muscle's bone and the feet spacing.
    const int32_t muscle = HumanTrait::MuscleFromBone(15, 2);
    // A non-const copy, because the argument array holds `void*` and can't take the address of a
    // const int.
    int32_t change = muscle;
    void* changeArguments[] = {managed, &change};
    Call("Change", 2, changeArguments);
    const Skeleton& skeleton = *avatar->GetAsset()->m_Human->m_Skeleton;
    // The path runs from the human bone to its skeleton node, and from the node's axes id to the
    // shared axes array.
    const SkeletonAxes& axes = skeleton.m_AxesArray[skeleton.m_Node[avatar->HumanBoneToSkeletonIndex(15)].m_AxesId];
    // Floats near 0.7 lie about 6e-8 apart, so the tolerance allows a difference of one step but
    // not two.
    EXPECT_NEAR(axes.m_Limit.m_Max.z, 0.6981317f, 1e-7f);
    EXPECT_EQ(avatar->GetAsset()->m_Human->m_FeetSpacing, 0.25f);
    // Deleted last, since `skeleton` and `axes` refer into the avatar's asset.
    Object::Delete(avatar);
}

TEST_F(AvatarCallsTest, BuildsWithoutAGameObjectThrowOrLogAndGiveAnInvalidAvatar)
{
    // The script catches the exception and returns its type and message as text; one that escaped
    // would fail inside `Call`.
    EXPECT_EQ(test::ToStdString(reinterpret_cast<MonoString*>(Call("BuildGenericOfNothing", 0, nullptr))),
              "System.NullReferenceException|go is null");
    test::LogCapture log;
    MonoObject* boxed = Make("SkeletonOnly");
    // A null entry for a reference parameter arrives in the script as a null reference.
    void* build[] = {nullptr, UnboxManagedValue(boxed)};
    Avatar* avatar = NativeOfManaged<Avatar>(Call("BuildHuman", 2, build));
    // A failed build still yields an avatar object, which is merely not valid, so the test has to
    // delete it like any other.
    ASSERT_NE(avatar, nullptr);
    EXPECT_FALSE(avatar->IsValid());
    EXPECT_TRUE(log.Contains("AvatarBuilder")) << ::testing::PrintToString(log.Messages());

    // A refused generic build (no such root-motion transform) logs the builder's text.
    test::TransformTree tree;
    test::BuildHumanoid(tree);
    MonoString* name = NewManagedString("NoSuchTransform");
    void* generic[] = {GetOrCreateManagedObject(&tree.Root()), name};
    Avatar* refused = NativeOfManaged<Avatar>(Call("BuildGeneric", 2, generic));
    ASSERT_NE(refused, nullptr);
    EXPECT_FALSE(refused->IsValid());
    // The capture still holds the first build's messages, so the search includes the root's name
    // and not just the prefix.
    EXPECT_TRUE(log.Contains("AvatarBuilder 'Rig': ")) << ::testing::PrintToString(log.Messages());
    Object::Delete(refused);
    Object::Delete(avatar);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
