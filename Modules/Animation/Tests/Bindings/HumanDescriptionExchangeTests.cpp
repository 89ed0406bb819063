/*
 * Checks that a human description keeps its content when it moves between script and engine.
 * Script methods supply boxed descriptions and turn a description into text; the tests read the
 * boxes through native records laid over them, convert them to engine lists and compare both the
 * values and the text after a way back. The layout test carries the others, since the records are
 * only meaningful while sizes and offsets agree with the managed classes.
 */
#include "Modules/Animation/Bindings/HumanDescriptionExchange.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Holds the two managed classes the tests need: the script class whose methods are invoked, and
// the description class from which new boxes are made.
class HumanDescriptionExchangeTest : public testing::Test
{
protected:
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
        // Looked up by name and parameter count, here none. The method is static, so the
        // invocation passes no instance.
        MonoMethod* make = g_ScriptingRuntime.mono_class_get_method_from_name(m_Scripts, method, 0);
        EXPECT_NE(make, nullptr) << method;
        MonoObject* exception = nullptr;
        MonoObject* boxed = g_ScriptingRuntime.mono_runtime_invoke(make, nullptr, nullptr, &exception);
        EXPECT_EQ(exception, nullptr);
        return boxed;
    }
    // The reference points into the box, not at a copy: HumanDescriptionToManaged fills the box
    // through it, and Describe reads the same memory.
    static ManagedHumanDescription& Data(MonoObject* boxed) { return *static_cast<ManagedHumanDescription*>(UnboxManagedValue(boxed)); }
    // Gives the whole description as script sees it, as text, so two descriptions can be compared
    // without going through the conversion under test.
    std::string Describe(ManagedHumanDescription& description)
    {
        MonoMethod* describe = g_ScriptingRuntime.mono_class_get_method_from_name(m_Scripts, "Describe", 1);
        // The runtime takes a value type argument as a pointer to its unboxed data, so the record
        // is passed by address.
        void* arguments[] = {&description};
        MonoObject* exception = nullptr;
        MonoObject* text = g_ScriptingRuntime.mono_runtime_invoke(describe, nullptr, arguments, &exception);
        EXPECT_EQ(exception, nullptr);
        return test::ToStdString(reinterpret_cast<MonoString*>(text));
    }
    // A new managed description filled from the engine's.
    std::string RoundTrip(const HumanDescription& description)
    {
        // The new box takes nothing from the description that came from script, so whatever the
        // conversion fails to write shows up as a difference in the text.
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

// Offset of a field within the value's data. The runtime's number includes the 16-byte object
// header even for a value type, so it is taken off to match offsetof. A field that is not found
// fails the test and gives 0.
uint32_t FieldOffset(MonoClass* klass, const char* name)
{
    MonoClassField* field = GetManagedClassField(klass, name);
    EXPECT_NE(field, nullptr) << name;
    return field != nullptr ? GetManagedFieldOffset(field) - 16 : 0;
}

TEST_F(HumanDescriptionExchangeTest, TheNativeRecordsLieAsTheManagedOnes)
{
    MonoImage* module = test::BootManager().GetAssemblyImage(test::kAnimationModuleSlot);
    MonoClass* bone = GetManagedClassFromName(module, "MorixEngine", "HumanBone");
    MonoClass* limit = GetManagedClassFromName(module, "MorixEngine", "HumanLimit");
    MonoClass* skeleton = GetManagedClassFromName(module, "MorixEngine", "SkeletonBone");
    ASSERT_NE(bone, nullptr);
    ASSERT_NE(limit, nullptr);
    ASSERT_NE(skeleton, nullptr);
    // The element size is the stride of a managed array. If it differed from sizeof, the first
    // element would still read correctly and the later ones would be shifted.
    EXPECT_EQ(GetManagedArrayElementSize(bone), int32_t(sizeof(ManagedHumanBone)));
    EXPECT_EQ(GetManagedArrayElementSize(skeleton), int32_t(sizeof(ManagedSkeletonBone)));
    EXPECT_EQ(FieldOffset(bone, "m_HumanName"), offsetof(ManagedHumanBone, humanName));
    EXPECT_EQ(FieldOffset(bone, "limit"), offsetof(ManagedHumanBone, limit));
    // Offsets inside the limit count from the limit's own start, not from the bone that holds it.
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

TEST_F(HumanDescriptionExchangeTest, ASkeletonOnlyDescriptionArrivesInOrderAndGoesBackWhole)
{
    MonoObject* boxed = Make("SkeletonOnly");
    ASSERT_NE(boxed, nullptr);
    HumanDescription description;
    // Entries from before are replaced, not kept.
    description.humanBones.resize(2);
    HumanDescriptionFromManaged(Data(boxed), description);
    EXPECT_TRUE(description.humanBones.empty());
    ASSERT_EQ(description.skeletonBones.size(), 3u);
    const char* names[] = {"Rig", "Hips", "Spine"};
    const char* parents[] = {"", "Rig", "Hips"};
    for (size_t i = 0; i < 3; ++i)
    {
        const SkeletonBone& bone = description.skeletonBones[i];
        EXPECT_STREQ(bone.name.c_str(), names[i]);
        EXPECT_STREQ(bone.parentName.c_str(), parents[i]);
        // Each bone has its own numbers, so a swap or a wrong stride shows: y is 2, 4 and 6 for
        // the positions and 1, 2 and 3 for the scales.
        EXPECT_EQ(bone.position.y, 2.0f * float(i + 1));
        EXPECT_EQ(bone.rotation.y, -0.5f);
        EXPECT_EQ(bone.scale.y, float(i + 1));
    }
    EXPECT_EQ(description.armTwist, 0.1f);
    EXPECT_EQ(description.foreArmTwist, 0.2f);
    EXPECT_EQ(description.legTwist, 0.4f);
    EXPECT_EQ(description.feetSpacing, 0.07f);
    EXPECT_TRUE(description.hasTranslationDoF);
    // Compared as script text, which also covers fields not checked one by one above.
    EXPECT_EQ(RoundTrip(description), Describe(Data(boxed)));

    // Null arrays empty the engine's lists.
    HumanDescriptionFromManaged(Data(Make("Empty")), description);
    // The same description is used again, so its three skeleton bones and its true flag have to be
    // overwritten by the second conversion.
    EXPECT_TRUE(description.skeletonBones.empty());
    EXPECT_FALSE(description.hasTranslationDoF);
}

TEST_F(HumanDescriptionExchangeTest, LimitFlagsInvertBothWaysAndNamesKeepTheirBytes)
{
    MonoObject* boxed = Make("WithLimits");
    ASSERT_NE(boxed, nullptr);
    HumanDescription description;
    HumanDescriptionFromManaged(Data(boxed), description);
    ASSERT_EQ(description.humanBones.size(), 3u);
    const HumanBoneMapping& defaults = description.humanBones[0];
    const HumanBoneMapping& custom = description.humanBones[1];
    // The literal is split because a hex escape takes every hex digit that follows: without the
    // break the f would be read as part of the last byte. The c in the skeleton bone's name below
    // needs the same.
    EXPECT_EQ(std::string(defaults.boneName.c_str()), "H\xC3\xBC" "fte");
    // The last four bytes are one UTF-8 character, which a managed UTF-16 string holds as a
    // surrogate pair, so this also covers characters of two units.
    EXPECT_EQ(std::string(custom.boneName.c_str()), "\xE8\x85\xB0\xE6\xA4\x8E \xF0\x9F\xA6\xB4");
    EXPECT_STREQ(custom.humanName.c_str(), "Spine");
    // Script stores whether the defaults are used, the engine whether the limit is custom, so the
    // flag is negated on the way.
    EXPECT_FALSE(defaults.limit.useCustomLimit);
    EXPECT_TRUE(custom.limit.useCustomLimit);
    // Only a byte of exactly 1 counts as using the defaults; 2 is read as not using them and so
    // becomes a custom limit.
    EXPECT_TRUE(description.humanBones[2].limit.useCustomLimit) << "a flag byte of 2 is not exactly true";
    EXPECT_EQ(custom.limit.min.z, -30.0f);
    EXPECT_EQ(custom.limit.max.y, 20.0f);
    EXPECT_EQ(custom.limit.center.x, 1.0f);
    EXPECT_EQ(custom.limit.axisLength, 0.25f);
    ASSERT_EQ(description.skeletonBones.size(), 1u);
    EXPECT_EQ(std::string(description.skeletonBones[0].name.c_str()), "\xC3\x9Cn\xC3\xAF" "code");

    // Back in script: the same bytes, the defaults' flag true and every custom one false.
    std::string expected = Describe(Data(boxed));
    // The engine's bool cannot remember the byte 2: it became a custom limit, which goes back as
    // 0. The expected text is changed in that one place, and all the rest has to match as it was.
    const size_t odd = expected.find(" 2\n");
    ASSERT_NE(odd, std::string::npos);
    expected.replace(odd, 3, " 0\n");
    EXPECT_EQ(RoundTrip(description), expected);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
