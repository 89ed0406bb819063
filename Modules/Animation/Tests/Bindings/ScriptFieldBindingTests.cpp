// Script fields bound on the real runtime: a C# behaviour ("AnimatedFields" of the animation test
// scripts) on a child of a real hierarchy, its fields found through the script's serialized
// layout and written where the runtime keeps them.
#include "Modules/Animation/PropertyBinding/AnimationBindingManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "Runtime/Objects/Managers/AnimatablePropertyTable.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightAnimation.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Animation/Clips/AnimationClip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Looked up afresh on each call from the test scripts' assembly.
MonoClass* AnimatedFieldsClass()
{
    return g_ScriptingRuntime.mono_class_from_name(test::BootManager().GetAssemblyImage(test::kAnimationTestScriptsSlot),
                                                   "Morix.AnimationTests", "AnimatedFields");
}

// Claims "glow" and maps it to and from the serialized path "m_Glow".
class PathBinder : public PropertyBinder
{
public:
    float GetFloatValue(const BoundProperty&) override { return 0.0f; }
    void SetFloatValue(const BoundProperty&, float) override {}
    void SetPPtrValue(const BoundProperty&, InstanceID) override {}
    InstanceID GetPPtrValue(const BoundProperty&) override { return 0; }
    // The attribute's hash is stored in either case; the return value alone decides whether this
    // binder claims the property.
    bool GenerateBinding(const String& attribute, bool, GenericBinding& binding) override
    {
        binding.attribute = Crc32OfString(attribute);
        return std::string(attribute.c_str()) == "glow";
    }
    const TypeRecord* BindValue(Object&, const GenericBinding&, BoundProperty&) override { return &pseudo_types::kFloat; }
    // An empty string means the path is not known to this binder.
    String SerializedPathToAttribute(Object&, const String& path) override
    {
        return std::string(path.c_str()) == "m_Glow" ? String("glow") : String();
    }
    // Gives the same path for whatever property it is asked about, so a correct answer depends on
    // the manager asking only for attributes this binder has claimed.
    String BoundPropertyToSerializedPath(const BoundProperty&) override { return String("m_Glow"); }
};

// Builds a root with one child that carries the script component, plus a script object for the
// same class. The bindings name the script object's id, and the tests compare what is bound with
// the memory of the component's managed instance.
class ScriptFieldBinding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager = GetAnimationBindingManager();
        ASSERT_NE(manager, nullptr);
        klass = AnimatedFieldsClass();
        ASSERT_NE(klass, nullptr);
        root = test::MakeHierarchyNode("Root", nullptr);
        child = test::MakeHierarchyNode("Child", root);
        behaviour = test::AddScriptComponent(objects, child, klass);
        ASSERT_NE(behaviour, nullptr);
        // Without a managed instance there would be no fields to point at.
        ASSERT_NE(behaviour->GetInstance(), nullptr);
        script = test::MakeScript(objects, klass);
        ASSERT_EQ(script->GetScriptClass(), klass);
        // Found by the same path that the bindings are made with.
        childTransform = root->QueryTransform()->FindByPathAnyActivity("Child");
        ASSERT_NE(childTransform, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, when there may be no root yet.
        if (root != nullptr)
            DestroyGameObjectHierarchy(*root);
    }

    // A binding for an attribute of the script on "Child". Making one does not require that the
    // field exists: a name such as "missing" fails only when it is bound to a component. Pass
    // reference as true to ask for an object reference instead of a number.
    GenericBinding Binding(const char* attribute, bool reference = false)
    {
        GenericBinding binding;
        manager->CreateGenericBinding(String("Child"), *MonoBehaviour::GetStaticTypeRecord(), script->GetInstanceID(), String(attribute),
                                      reference, binding);
        return binding;
    }

    // Where the runtime keeps the instance's field.
    void* FieldAddress(const char* name)
    {
        MonoClassField* field = GetManagedClassField(klass, name);
        // The runtime's offset counts from the start of the object, header included, so it is
        // added to the object's address as it is.
        return reinterpret_cast<uint8_t*>(behaviour->GetInstance()) + GetManagedFieldOffset(field);
    }

    // Scripts find their classes through the runtime's manager.
    test::ScopedScriptingManager scripting;
    AnimationBindingManager* manager = nullptr;
    MonoClass* klass = nullptr;
    // Declared after the scripting manager and so destroyed before it, while TearDown has already
    // taken the hierarchy down before both.
    test::TestObjects objects;
    GameObject* root = nullptr;
    GameObject* child = nullptr;
    MonoBehaviour* behaviour = nullptr;
    MonoScript* script = nullptr;
    Transform* childTransform = nullptr;
};

TEST_F(ScriptFieldBinding, FieldsBindByKindAtTheInstancesOwnAddresses)
{
    const struct
    {
        const char* attribute;
        // Null where the attribute must not bind at all; the kind is then none and there is no
        // field to compare.
        const TypeRecord* valueType;
        BoundPropertyKind kind;
        // The field the value lives in, and how far into it.
        const char* field;
        // For "offset.y" this is 4: the value is expected four bytes past the address of the field
        // "offset".
        size_t within;
        bool isEnum;
    } kCases[] = {
        {"speed", &pseudo_types::kFloat, kBoundPropertyFloatField, "speed", 0, false},
        {"flag", &pseudo_types::kBool, kBoundPropertyBoolField, "flag", 0, false},
        {"count", &pseudo_types::kInt, kBoundPropertyIntField, "count", 0, false},
        {"mode", &pseudo_types::kInt, kBoundPropertyScriptEnumField, "mode", 0, true},
        // A float nested in a value: the dotted path's hash, the recorded offset.
        {"offset.y", &pseudo_types::kFloat, kBoundPropertyFloatField, "offset", 4, false},
        {"offset", nullptr, kBoundPropertyNone, nullptr, 0, false},
        {"missing", nullptr, kBoundPropertyNone, nullptr, 0, false},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.attribute);
        const GenericBinding binding = Binding(c.attribute);
        EXPECT_EQ(binding.isEnumField, c.isEnum ? 1 : 0);
        BoundProperty bound;
        // The transform passed is the target itself. The binding's path is not followed from here,
        // as the child has no child of that name.
        EXPECT_EQ(BindGenericFloatCurve(binding, *childTransform, bound), c.valueType);
        EXPECT_EQ(bound.kind, c.kind);
        if (c.field == nullptr)
            continue;
        EXPECT_EQ(bound.target, behaviour);
        // The bound pointer leads straight into the managed instance, so a write needs no lookup
        // by name.
        EXPECT_EQ(bound.value, static_cast<uint8_t*>(FieldAddress(c.field)) + c.within);
    }
    // All these bindings are for one class, and share one table.
    EXPECT_EQ(manager->GetScriptTableCount(), 1u);

    // Written where the instance keeps them: the enumeration rounded, read back as its number.
    BoundProperty mode;
    ASSERT_NE(BindGenericFloatCurve(Binding("mode"), *childTransform, mode), nullptr);
    // 1.6 is stored as 2, where cutting off the fraction would give 1; reading gives the stored 2,
    // not the 1.6 that was written.
    EXPECT_TRUE(SetBoundFloatValue(mode, 1.6f));
    EXPECT_EQ(*static_cast<int32_t*>(FieldAddress("mode")), 2);
    EXPECT_EQ(GetBoundFloatValue(mode), 2.0f);
    BoundProperty speed;
    ASSERT_NE(BindGenericFloatCurve(Binding("speed"), *childTransform, speed), nullptr);
    EXPECT_TRUE(SetBoundFloatValue(speed, 4.5f));
    EXPECT_EQ(*static_cast<float*>(FieldAddress("speed")), 4.5f);

    // A script without such a component on the child, and no script, bind nothing.
    GenericBinding none = Binding("speed");
    // Everything else in the binding stays valid, so the missing script id alone is what stops it.
    none.script = 0;
    BoundProperty unbound;
    EXPECT_EQ(BindGenericFloatCurve(none, *childTransform, unbound), nullptr);
    EXPECT_EQ(unbound.kind, kBoundPropertyNone);
    // The binding itself is good here, but the root carries no such script component.
    EXPECT_EQ(BindGenericFloatCurve(Binding("speed"), *root->QueryTransform(), unbound), nullptr);
}

TEST_F(ScriptFieldBinding, OnlyATopLevelEngineComponentReferenceBinds)
{
    BoundProperty target;
    // The type returned is that of the field's class, not a general object type.
    EXPECT_EQ(BindGenericPPtrCurve(Binding("target", true), *childTransform, target), Transform::GetStaticTypeRecord());
    EXPECT_EQ(target.kind, kBoundPropertyScriptObjectReference);
    EXPECT_EQ(target.value, FieldAddress("target"));
    EXPECT_EQ(GetBoundPPtrValue(target), 0);
    EXPECT_TRUE(SetBoundPPtrValue(target, root->QueryTransform()->GetInstanceID()));
    // The field holds the managed object that stands for the transform, the same one the runtime
    // gives when asked for it again.
    EXPECT_EQ(*static_cast<MonoObject**>(FieldAddress("target")), GetOrCreateManagedObject(root->QueryTransform()));
    EXPECT_EQ(GetBoundPPtrValue(target), root->QueryTransform()->GetInstanceID());
    // The setter returns whether the stored reference changed, so writing the same id again gives
    // false and clearing it gives true.
    EXPECT_FALSE(SetBoundPPtrValue(target, root->QueryTransform()->GetInstanceID()));
    EXPECT_TRUE(SetBoundPPtrValue(target, 0));
    EXPECT_EQ(*static_cast<MonoObject**>(FieldAddress("target")), nullptr);
    // An object the field's class does not allow (the game object, a script) is stored as none.
    EXPECT_TRUE(SetBoundPPtrValue(target, child->QueryTransform()->GetInstanceID()));
    // True because of the line before: the child's transform was stored, and the refused game
    // object replaces it with none, which is a change. The script is refused too, but the field is
    // already none by then, so that write gives false.
    EXPECT_TRUE(SetBoundPPtrValue(target, child->GetInstanceID()));
    EXPECT_EQ(*static_cast<MonoObject**>(FieldAddress("target")), nullptr);
    EXPECT_FALSE(SetBoundPPtrValue(target, script->GetInstanceID()));
    EXPECT_EQ(GetBoundPPtrValue(target), 0);

    // Each is asked for as a reference; "speed" is a float field, so the request does not fit it.
    for (const char* attribute : {"anything", "other", "speed"})
    {
        SCOPED_TRACE(attribute);
        BoundProperty bound;
        EXPECT_EQ(BindGenericPPtrCurve(Binding(attribute, true), *childTransform, bound), nullptr);
        EXPECT_EQ(bound.kind, kBoundPropertyNone);
    }
    // A reference field asked for as a float binds nothing either.
    BoundProperty asFloat;
    // The counterpart of "speed" above: the kind of curve has to match the field in both
    // directions.
    EXPECT_EQ(BindGenericFloatCurve(Binding("target"), *childTransform, asFloat), nullptr);
}

TEST_F(ScriptFieldBinding, ADomainReloadDropsScriptTablesAndTheNextBindBuildsOne)
{
    BoundProperty bound;
    ASSERT_NE(BindGenericFloatCurve(Binding("speed"), *childTransform, bound), nullptr);
    ASSERT_EQ(manager->GetScriptTableCount(), 1u);
    // Bound again: the table of the class is found, not built again.
    ASSERT_NE(BindGenericFloatCurve(Binding("flag"), *childTransform, bound), nullptr);
    EXPECT_EQ(manager->GetScriptTableCount(), 1u);

    // The end of a reload runs the after-reload callbacks.
    ReloadAssemblyState state;
    // Only the end step is called, with a default state and mask, so the component and its class
    // are still the ones from SetUp and can be bound again below.
    test::BootManager().EndReloadAssembly(state, AssemblyLoadMask());
    EXPECT_EQ(manager->GetScriptTableCount(), 0u);
    ASSERT_NE(BindGenericFloatCurve(Binding("speed"), *childTransform, bound), nullptr);
    EXPECT_EQ(manager->GetScriptTableCount(), 1u);
    // The rebuilt table leads to the same field of the same instance.
    EXPECT_EQ(bound.value, FieldAddress("speed"));
}

// Tells an enumeration from a plain integer, which cannot be seen from the bound type: "mode" and
// "count" both bind as int.
TEST_F(ScriptFieldBinding, EnumFieldsAreToldByTheScriptsClass)
{
    const TypeRecord& behaviourType = *MonoBehaviour::GetStaticTypeRecord();
    EXPECT_TRUE(IsEnumScriptField(script->GetInstanceID(), String("mode"), behaviourType));
    EXPECT_FALSE(IsEnumScriptField(script->GetInstanceID(), String("count"), behaviourType));
    EXPECT_FALSE(IsEnumScriptField(script->GetInstanceID(), String("missing"), behaviourType));
    // Without a script there is no class to look in, and with a type other than a behaviour the
    // script id does not count.
    EXPECT_FALSE(IsEnumScriptField(0, String("mode"), behaviourType));
    EXPECT_FALSE(IsEnumScriptField(script->GetInstanceID(), String("mode"), *Transform::GetStaticTypeRecord()));
    // Object references never carry the flag.
    EXPECT_EQ(Binding("mode", true).isEnumField, 0);
}

TEST_F(ScriptFieldBinding, DescriptionsFindTheirTargetsAndTablesAnswerNoPaths)
{
    Component* light = AddComponent(*child, Light::GetStaticTypeRecord());
    ASSERT_NE(light, nullptr);
    GenericBindingDescription description;
    description.path = "Child";
    description.type = GameObject::GetStaticTypeRecord();
    // For the game object type the target is the object at the path; for other types it is a
    // component on it.
    EXPECT_EQ(manager->FindBindingTarget(*root, description), child);
    description.type = Light::GetStaticTypeRecord();
    EXPECT_EQ(manager->FindBindingTarget(*root, description), light);
    description.type = MonoBehaviour::GetStaticTypeRecord();
    // The type alone says only that it is a behaviour; the script id tells which one.
    description.script = script->GetInstanceID();
    EXPECT_EQ(manager->FindBindingTarget(*root, description), behaviour);
    // The type and script still fit, so only the path can make this fail.
    description.path = "Nowhere";
    EXPECT_EQ(manager->FindBindingTarget(*root, description), nullptr);

    // A table serves "m_Intensity" through accessors and has no serialized path; a binder after
    // it that has one answers for the properties it claims.
    AnimatablePropertyTable table;
    // The accessors do nothing useful: the test asks only who claims the attribute and which path
    // it has, never for a value.
    table.AddProperty("m_Intensity", AnimatableValueKind::Float, [](Object&) { return 1.0f; }, [](Object&, float) {});
    PathBinder paths;
    const TypeRecord& lightType = *Light::GetStaticTypeRecord();
    // The manager outlives this test and is given locals, so both are unregistered before the
    // function ends. The checks in between use EXPECT, because a failed ASSERT would return early
    // and leave them registered.
    manager->RegisterPropertyBinder(lightType, kBoundPropertyRendererTable, table);
    manager->RegisterPropertyBinder(lightType, kBoundPropertyRendererSecond, paths);
    description.path = "Child";
    description.type = &lightType;
    description.attribute = "m_Intensity";
    GenericBinding intensity;
    manager->CreateGenericBinding(description.path, lightType, 0, description.attribute, false, intensity);
    // The table comes first and claims the attribute, so its kind is recorded.
    EXPECT_EQ(intensity.customType, kBoundPropertyRendererTable);
    // Empty although the second binder would answer "m_Glow" to any property: it must not be asked
    // about one it did not claim.
    EXPECT_TRUE(manager->BoundPropertyToSerializedPath(*root, description).empty());
    description.attribute = "glow";
    EXPECT_EQ(std::string(manager->BoundPropertyToSerializedPath(*root, description).c_str()), "m_Glow");
    EXPECT_EQ(std::string(manager->SerializedPathToAttribute(*light, String("m_Glow")).c_str()), "glow");
    // The binders are registered for lights, so the same path on a game object finds none.
    EXPECT_TRUE(manager->SerializedPathToAttribute(*root, String("m_Glow")).empty());
    manager->UnregisterPropertyBinder(lightType, kBoundPropertyRendererSecond, paths);
    manager->UnregisterPropertyBinder(lightType, kBoundPropertyRendererTable, table);

    GenericBinding transform;
    CreateTransformBinding(String("Child"), kTransformPropertyRotation, transform);
    EXPECT_EQ(transform.path, Crc32OfString(String("Child")));
    // The path is stored as a hash, but the attribute is the property's own number, 2 for
    // rotation.
    EXPECT_EQ(transform.attribute, 2u);
    EXPECT_TRUE(IsTransformBinding(transform));
    EXPECT_FALSE(IsMuscleBinding(transform));
}
// Values past the int range saturate and NaN stores 0: no undefined conversion.
TEST(BoundIntFieldTest, ValuesPastTheRangeSaturate)
{
    // The last case is the largest float below 2 to the power 31, where neighbouring floats are
    // 128 apart. It still fits an int and must be stored exactly, not saturated.
    const struct
    {
        float value;
        int32_t stored;
    } kCases[] = {{1e20f, INT32_MAX}, {-1e20f, INT32_MIN}, {std::numeric_limits<float>::quiet_NaN(), 0}, {2147483520.0f, 2147483520}};
    for (const auto& c : kCases)
    {
        // Starts at a value that no case expects, so a write that did not happen cannot pass for
        // the 0 stored for NaN.
        int32_t field = 5;
        BoundProperty bound;
        // The kind and the address are filled in by hand: writing an int field needs no component,
        // script or running runtime.
        bound.kind = kBoundPropertyIntField;
        bound.value = &field;
        SetBoundFloatValue(bound, c.value);
        EXPECT_EQ(field, c.stored) << c.value;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
