// A clip's float curves driving the fields of a C# playable behaviour ("CurveFields" of the
// animation test scripts): float, double and boolean fields, a field of a nested struct, a later
// curve on the same field winning, unresolved names skipped; reached through the module's
// script-playable hooks.
#include "Modules/Animation/Playables/ScriptFieldBindings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <utility>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Modules/Animation/Bindings/AnimationModuleBindings.h"
#include "Modules/Animation/Bindings/AnimationModuleCallFunctions.h"
#include "Modules/Animation/Clips/AnimationClip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Looked up by name in the image of the test scripts' assembly slot. Mono gives null for a class
// it does not find, which is why SetUp asserts on the result before making an object of it.
MonoClass* CurveFieldsClass()
{
    return g_ScriptingRuntime.mono_class_from_name(test::BootManager().GetAssemblyImage(test::kAnimationTestScriptsSlot),
                                                   "Morix.AnimationTests", "CurveFields");
}

// A list of one pair makes a constant curve. The tests use that where only the binding matters and
// not the interpolation.
AnimationCurve Curve(std::initializer_list<std::pair<float, float>> keys)
{
    AnimationCurve curve;
    for (const auto& [time, value] : keys)
    {
        Keyframe key(time, value);
        curve.AddKey(key);
    }
    return curve;
}

// Holds one managed CurveFields object and one empty clip per test. Tests add curves to the clip
// or bind curves directly, then read the object's memory back to see what was written.
class ScriptFieldBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        klass = CurveFieldsClass();
        ASSERT_NE(klass, nullptr);
        object = NewManagedObject(klass);
        ASSERT_NE(object, nullptr);
        clip = test::ProduceForTest<AnimationClip>();
    }
    void TearDown() override { Object::Delete(clip); }

    // Only extends the clip. Nothing is bound until the create hook runs over the clip's curves,
    // so call this before creating the binding.
    void AddFloatCurve(const char* attribute, const AnimationCurve& curve)
    {
        FloatCurve& element = AppendClipCurve(clip->GetFloatCurves());
        element.attribute = attribute;
        element.curve = curve;
    }
    // Copies raw bytes out of the object with no conversion or type check, so T must have the size
    // and kind of the managed field: uint8_t for a boolean, double for a double. The inner
    // argument adds a byte distance inside a nested struct.
    template<class T>
    T Field(const char* name, size_t inner = 0)
    {
        T value;
        std::memcpy(&value, reinterpret_cast<const char*>(object) + Offset(name) + inner, sizeof(T));
        return value;
    }
    // Counted from the start of the object, header included, so it can be added to the object
    // pointer as it is.
    size_t Offset(const char* name) { return GetManagedFieldOffset(GetManagedClassField(klass, name)); }

    MonoClass* klass = nullptr;
    MonoObject* object = nullptr;
    AnimationClip* clip = nullptr;
};

TEST_F(ScriptFieldBindingsTest, TheClipsCurvesWriteFloatDoubleBoolAndNestedFieldsAtThePlayablesTime)
{
    // Linear keys (0, 0) and (1, 2) with zero slopes: Hermite at 0.25 is 2 (3 s^2 - 2 s^3) = 0.3125.
    AddFloatCurve("speed", Curve({{0.0f, 0.0f}, {1.0f, 2.0f}}));
    // The single key lies at time 3 while the clip is sampled at 0.25, and the field is eight
    // bytes wide: the float value has to be widened, not copied.
    AddFloatCurve("wide", Curve({{3.0f, 7.0f}}));
    AddFloatCurve("flag", Curve({{0.0f, 1.0f}}));
    AddFloatCurve("inner.amount", Curve({{0.0f, 1.5f}}));
    AddFloatCurve("count", Curve({{0.0f, 4.0f}}));
    AddFloatCurve("missing", Curve({{0.0f, 4.0f}}));
    AddFloatCurve("inner.nothing", Curve({{0.0f, 4.0f}}));

    // The hooks the module installs in its interface record.
    AnimationModuleInterface record;
    // The record is local and its hooks are called directly, so this test does not depend on the
    // global animation interface.
    InstallScriptFieldBindingHooks(record);
    const AnimationModuleInterface* animation = &record;
    void* binding = animation->CreatePlayableBinding(clip, object);
    ASSERT_NE(binding, nullptr);
    // An int field and unknown names give no entry.
    EXPECT_EQ(static_cast<ScriptFieldBindings*>(binding)->entries.size(), 4u);
    animation->UpdatePlayableBinding(binding, object, 0.25f);
    EXPECT_FLOAT_EQ(Field<float>("speed"), 0.3125f);
    // One key: its value at any time.
    EXPECT_EQ(Field<double>("wide"), 7.0);
    EXPECT_EQ(Field<uint8_t>("flag"), 1);
    // The struct's field lies after its int, inside the holder (no header of its own).
    MonoClassField* inner = GetManagedClassField(klass, "inner");
    MonoClass* innerClass = GetElementClassOfType(GetManagedFieldType(inner));
    // A value type's field offsets count an object header (vtable and sync words) it does not have inline.
    const size_t amountOffset = GetManagedFieldOffset(GetManagedClassField(innerClass, "amount")) - 2 * sizeof(void*);
    // With an 8-byte pointer the header takes 16 bytes. A float behind one int is then reported at
    // 20, and 20 - 16 = 4 is its place inside the holder's struct.
    EXPECT_EQ(Field<float>("inner", amountOffset), 1.5f);
    EXPECT_EQ(Field<int32_t>("count"), 0);

    // A later curve on the same field wins.
    ASSERT_TRUE(AddCurve(*static_cast<ScriptFieldBindings*>(binding), Curve({{0.0f, 9.0f}}), "speed", object));
    EXPECT_FALSE(AddCurve(*static_cast<ScriptFieldBindings*>(binding), Curve({{0.0f, 9.0f}}), "nowhere", object));
    animation->UpdatePlayableBinding(binding, object, 0.25f);
    EXPECT_EQ(Field<float>("speed"), 9.0f);
    // The binding is an opaque pointer here, so it goes back through the release hook that matches
    // the create hook.
    animation->ReleasePlayableBinding(binding);
    // A null clip yields no binding at all, rather than one with no entries.
    EXPECT_EQ(animation->CreatePlayableBinding(nullptr, object), nullptr);
}

// Values at the playable's times are the curve's own evaluation; no target is written without an
// object, and a path through a field of reference type (into another object) does not bind.
TEST_F(ScriptFieldBindingsTest, EntriesWriteTheCurvesValuesAndNeverThroughAReferenceField)
{
    AnimationCurve curve = Curve({{0.0f, -1.0f}, {0.5f, 3.0f}, {2.0f, 0.5f}});
    ScriptFieldBindings bindings;
    ASSERT_TRUE(AddCurve(bindings, curve, "speed", object));
    // Neither a path through the reference nor the reference field itself is accepted. Both report
    // false and leave the entry count at one.
    EXPECT_FALSE(AddCurve(bindings, curve, "box.amount", object));
    EXPECT_FALSE(AddCurve(bindings, curve, "box", object));
    ASSERT_EQ(bindings.entries.size(), 1u);
    // The times cover both sides outside the keys, each key itself and points between them. Exact
    // equality is meant, as the entry must give the same result as Evaluate.
    for (float time : {-0.5f, 0.0f, 0.2f, 0.5f, 1.3f, 2.0f, 3.0f})
    {
        ApplyAll(&bindings, object, time);
        EXPECT_EQ(Field<float>("speed"), curve.Evaluate(time)) << time;
    }
    *reinterpret_cast<float*>(reinterpret_cast<char*>(object) + Offset("speed")) = 42.0f;
    // Both ways of applying must accept a null object. The field holds 42, which lies outside the
    // curve's range of -1 to 3, so a stray write would show.
    ApplyAll(&bindings, nullptr, 0.2f);
    bindings.entries[0].Apply(nullptr, 0.2f);
    EXPECT_EQ(Field<float>("speed"), 42.0f);
}

TEST_F(ScriptFieldBindingsTest, ABooleanIsSetBeyondAThousandthEitherWayOfZeroAndNaNClearsIt)
{
    // Comparisons with NaN are false, so a test for being beyond the threshold fails in both
    // directions and the boolean is cleared.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float value;
        uint8_t stored;
    } cases[] = {{0.5f, 1}, {-0.5f, 1}, {0.001f, 0}, {-0.001f, 0}, {0.0f, 0}, {nan, 0}, {0.0011f, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        ScriptFieldBindings bindings;
        // Two equal keys keep the sampled value at c.value halfway between them, so the table's
        // number is what reaches the threshold. 0.001 is still false and 0.0011 is true.
        ASSERT_TRUE(AddCurve(bindings, Curve({{0.0f, c.value}, {1.0f, c.value}}), "flag", object));
        *(reinterpret_cast<uint8_t*>(object) + Offset("flag")) = 7;
        // The byte was preset to 7, which is neither result, so a stored 0 proves a write just as
        // a stored 1 does.
        ApplyAll(&bindings, object, 0.5f);
        EXPECT_EQ(Field<uint8_t>("flag"), c.stored);
    }
}

TEST_F(ScriptFieldBindingsTest, TheScriptCallBindsAScriptPlayablesFieldsToTheClipAndANullClipUnbindsThem)
{
    RegisterAnimationModuleBindings();
    test::ScopedScriptingManager scriptingManager;
    MonoClass* clipScripts = g_ScriptingRuntime.mono_class_from_name(test::BootManager().GetAssemblyImage(test::kAnimationTestScriptsSlot),
                                                                     "Morix.AnimationTests", "ClipScripts");
    MonoObject* managedClip = CallStaticMethodByName(clipScripts, "Make", nullptr);
    ASSERT_NE(managedClip, nullptr);
    AnimationClip* scriptClip = NativeOfManaged<AnimationClip>(managedClip);
    ASSERT_NE(scriptClip, nullptr);
    // The curve goes onto the native clip behind the managed one, and before the script call,
    // because the binding is built from the curves the clip has at that moment.
    FloatCurve& element = AppendClipCurve(scriptClip->GetFloatCurves());
    element.attribute = "speed";
    element.curve = Curve({{0.0f, 4.0f}});
    AnimationModuleInterface record;
    InstallScriptFieldBindingHooks(record);
    // The script call finds the hooks through this global pointer. It points at a local record, so
    // it is cleared again before the test returns.
    SetAnimationInterface(&record);
    PlayableGraph* graph = GetDirectorManager()->CreateGraph();
    Playable* script = MORIX_NEW(Playable, kMemDirector, PlayableType::Script);
    graph->AddPlayable(*script);
    script->SetScriptInstance(object);
    ASSERT_TRUE(script->HasScriptInstance());
    PlayableHandle handle = script->GetHandle();
    AnimationPlayableExtensions_SetAnimatedPropertiesInternal(&handle, managedClip);
    auto* bindings = static_cast<ScriptFieldBindings*>(script->GetAnimationBinding());
    ASSERT_NE(bindings, nullptr);
    ASSERT_EQ(bindings->entries.size(), 1u);
    record.UpdatePlayableBinding(bindings, script->GetScriptInstance(), 0.0f);
    EXPECT_EQ(Field<float>("speed"), 4.0f);
    // Passing null takes the existing binding off the playable, so the bindings pointer read
    // earlier must not be used after this call.
    AnimationPlayableExtensions_SetAnimatedPropertiesInternal(&handle, nullptr);
    EXPECT_EQ(script->GetAnimationBinding(), nullptr);
    test::DestroyGraphNow(graph);
    SetAnimationInterface(nullptr);
    // This clip came from the script's Make call and is separate from the fixture's clip, which
    // TearDown deletes.
    Object::Delete(scriptClip);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
