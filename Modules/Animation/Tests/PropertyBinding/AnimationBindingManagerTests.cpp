// The binding manager against real hierarchies of the booted runtime: the active flag of a
// child, native fields found through the class's serialized layout (nested struct fields by
// their dotted path), registered binders, and the value operations. Hashes come from Python's
// zlib.crc32.
#include "Modules/Animation/PropertyBinding/AnimationBindingManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <string>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/AnimatablePropertyTable.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/MonoModule.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Rendering/Flares/LensFlare.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightAnimation.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Renderers/RendererSortingGroups.h"
#include "Modules/Animation/AnimationModule.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// zlib.crc32 of the names.
constexpr uint32_t kIsActiveHash = 0x7C5A22F6u;
// CRC of the whole dotted path "m_Color.r", so a nested struct field is looked up by one hash and
// not level by level.
constexpr uint32_t kColorRedHash = 0x969C9947u;
constexpr uint32_t kBrightnessHash = 0x53CF3F2Eu;
constexpr uint32_t kEnabledHash = 0xC50BCE51u;
// The struct's own path has a hash too. It is used below to show that a matching name is not
// enough to bind: the field's type has to be a bindable value as well.
constexpr uint32_t kColorHash = 0xEB60D889u;

// A root with one child that holds a lens flare (float, struct and bool fields).
class BindingHierarchy : public ::testing::Test
{
protected:
    // A failed ASSERT here ends the set-up early, which is why the pointers start as null and
    // TearDown tests the root before using it.
    void SetUp() override
    {
        manager = GetAnimationBindingManager();
        ASSERT_NE(manager, nullptr);
        root = CreateGameObject("Root", "Transform", nullptr);
        child = CreateGameObject("Child", "Transform", "LensFlare", nullptr);
        ASSERT_NE(root, nullptr);
        ASSERT_NE(child, nullptr);
        // The parenting matters twice: it makes the path "Child" resolvable from the root, and it
        // lets TearDown name the root alone for destruction.
        child->QueryTransform()->SetParent(root->QueryTransform(), kSetParentKeepLocalPose);
        // Paths are relative to the root and leave out the root's own name. This lookup confirms
        // that the path given to the bindings and the transform given to BindGenericFloatCurve
        // mean the same object.
        childTransform = root->QueryTransform()->FindByPathAnyActivity("Child");
        ASSERT_EQ(childTransform, child->QueryTransform());
        flare = child->QueryComponent<LensFlare>();
        ASSERT_NE(flare, nullptr);
    }
    void TearDown() override
    {
        if (root != nullptr)
            DestroyGameObjectHierarchy(*root);
    }

    // Builds the binding a float curve would carry: path and attribute go in as text and come out
    // as hashes, and the false argument asks for a value rather than an object reference. The
    // tests then hand the result to BindGenericFloatCurve together with the transform it applies
    // to.
    GenericBinding Binding(const char* path, const TypeRecord& type, const char* attribute)
    {
        GenericBinding binding;
        manager->CreateGenericBinding(String(path), type, 0, String(attribute), false, binding);
        return binding;
    }

    AnimationBindingManager* manager = nullptr;
    GameObject* root = nullptr;
    GameObject* child = nullptr;
    Transform* childTransform = nullptr;
    LensFlare* flare = nullptr;
};

TEST(AnimationBindingManagerTest, StartsWithTheRuntimeAndHashesNamesAsZlib)
{
    AnimationBindingManager* manager = GetAnimationBindingManager();
    ASSERT_NE(manager, nullptr);
    // The remainder of zero pins the manager's 16-byte alignment.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(manager) % 16, 0u);
    EXPECT_EQ(manager->GetIsActiveHash(), kIsActiveHash);
    // The domain reload test below relies on this registration, since it reaches the manager by
    // invoking the callback list.
    EXPECT_TRUE(GetEngineCallbacks().assemblyReloadCompleted.Contains(&AnimationBindingManager::OnDomainReloaded));
    // The empty string is a case of its own: its CRC-32 is 0, the same value a root binding has as
    // its path.
    const struct
    {
        const char* text;
        uint32_t hash;
    } kCases[] = {{"", 0u}, {"m_IsActive", kIsActiveHash}, {"m_Color.r", kColorRedHash}, {"a.b.c", 0xB672576Du}};
    for (const auto& c : kCases)
        EXPECT_EQ(Crc32OfString(String(c.text)), c.hash) << c.text;
}

TEST_F(BindingHierarchy, ActiveFlagBindsOnAChildOnlyAndWritesByThreshold)
{
    BoundProperty bound;
    // An empty path means the root itself and hashes to 0. The active flag is refused there, with
    // a null type and a kind of none, although the transform and the game object are real.
    const GenericBinding atRoot = Binding("", *GameObject::GetStaticTypeRecord(), "m_IsActive");
    EXPECT_EQ(atRoot.path, 0u);
    EXPECT_EQ(BindGenericFloatCurve(atRoot, *root->QueryTransform(), bound), nullptr);
    EXPECT_EQ(bound.kind, kBoundPropertyNone);

    const GenericBinding onChild = Binding("Child", *GameObject::GetStaticTypeRecord(), "m_IsActive");
    // The returned type describes the property, not the curve: the flag is a bool even though it
    // is written and read as a float.
    ASSERT_EQ(BindGenericFloatCurve(onChild, *childTransform, bound), &pseudo_types::kBool);
    EXPECT_EQ(bound.kind, kBoundPropertyGameObjectActive);
    EXPECT_EQ(bound.target, child);
    // The active flag is not written through a field address, so the value pointer stays null and
    // the target alone identifies the object.
    EXPECT_EQ(bound.value, nullptr);

    // Active flag writes report no change, whatever they do.
    EXPECT_FALSE(SetBoundFloatValue(bound, 0.0005f));
    EXPECT_FALSE(child->IsActive());
    EXPECT_EQ(GetBoundFloatValue(bound), 0.0f);
    // Just above the threshold: 0.0005 switched the child off, 0.002 switches it on, and reading
    // back gives exactly 0 or 1 rather than the float written.
    EXPECT_FALSE(SetBoundFloatValue(bound, 0.002f));
    EXPECT_TRUE(child->IsActive());
    EXPECT_EQ(GetBoundFloatValue(bound), 1.0f);

    // Another attribute of the game object binds nothing.
    EXPECT_EQ(BindGenericFloatCurve(Binding("Child", *GameObject::GetStaticTypeRecord(), "m_Layer"), *childTransform, bound), nullptr);
}

TEST_F(BindingHierarchy, NativeFieldsBindAtTheirSerializedOffsets)
{
    const TypeRecord& type = *LensFlare::GetStaticTypeRecord();
    const std::byte* base = reinterpret_cast<const std::byte*>(flare);
    // Each row gives the expected outcome for one attribute. The address is filled in where the
    // component exposes a reference to the field; the other bindable rows are held to the range
    // check further down. A hash of 0 means that the row states none.
    const struct
    {
        const char* attribute;
        uint32_t hash;
        const TypeRecord* valueType;
        BoundPropertyKind kind;
        const void* address;
    } kCases[] = {
        {"m_Color.r", kColorRedHash, &pseudo_types::kFloat, kBoundPropertyFloatField, &flare->GetColor().r},
        {"m_Brightness", kBrightnessHash, &pseudo_types::kFloat, kBoundPropertyFloatField, nullptr},
        {"m_Enabled", kEnabledHash, &pseudo_types::kBool, kBoundPropertyBoolField, nullptr},
        // A struct itself is no animatable value.
        {"m_Color", kColorHash, nullptr, kBoundPropertyNone, nullptr},
        {"m_NoSuchField", 0, nullptr, kBoundPropertyNone, nullptr},
    };
    for (const auto& c : kCases)
    {
        const GenericBinding binding = Binding("Child", type, c.attribute);
        if (c.hash != 0)
        {
            EXPECT_EQ(binding.attribute, c.hash) << c.attribute;
        }
        // Zero means that no registered binder claimed the name, so the field has to be found
        // through the class's layout.
        EXPECT_EQ(binding.customType, 0) << c.attribute;
        // A new object for each row, so that a row that must not bind cannot show the kind or
        // address left by the row before it.
        BoundProperty bound;
        EXPECT_EQ(BindGenericFloatCurve(binding, *childTransform, bound), c.valueType) << c.attribute;
        EXPECT_EQ(bound.kind, c.kind) << c.attribute;
        // Rows that bind nothing have no target or address to compare.
        if (c.valueType == nullptr)
            continue;
        EXPECT_EQ(bound.target, flare) << c.attribute;
        // The distance in bytes from the start of the component to the bound field. It must fall
        // inside the object: above 0 and below the size in the type record.
        const std::ptrdiff_t offset = static_cast<const std::byte*>(bound.value) - base;
        EXPECT_GT(offset, 0) << c.attribute;
        EXPECT_LT(offset, type.size) << c.attribute;
        if (c.address != nullptr)
        {
            EXPECT_EQ(bound.value, c.address) << c.attribute;
        }
    }

    // Values written through the binding land in the component.
    BoundProperty brightness;
    // ASSERT rather than EXPECT, because the writes below need a bound address.
    ASSERT_NE(BindGenericFloatCurve(Binding("Child", type, "m_Brightness"), *childTransform, brightness), nullptr);
    // The write returns whether the stored value changed: the first 0.25 does, the identical
    // second one does not. The first result also needs the component to start with some other
    // brightness. 0.25 is exact in binary, so plain equality works.
    EXPECT_TRUE(SetBoundFloatValue(brightness, 0.25f));
    EXPECT_EQ(flare->GetBrightness(), 0.25f);
    EXPECT_FALSE(SetBoundFloatValue(brightness, 0.25f));
    BoundProperty enabled;
    ASSERT_NE(BindGenericFloatCurve(Binding("Child", type, "m_Enabled"), *childTransform, enabled), nullptr);
    SetBoundFloatValue(enabled, 0.0f);
    EXPECT_FALSE(flare->GetEnabled());

    // An object-reference request on a float field binds nothing.
    GenericBinding reference = Binding("Child", type, "m_Brightness");
    // The flag is set by hand on a binding that is otherwise the same as the one that bound above,
    // so the refusal can come from nothing but the flag.
    reference.isPPtrCurve = 1;
    BoundProperty none;
    EXPECT_EQ(BindGenericFloatCurve(reference, *childTransform, none), nullptr);
    EXPECT_EQ(none.kind, kBoundPropertyNone);
    EXPECT_EQ(none.value, nullptr);
}

TEST_F(BindingHierarchy, NativeTableOfAClassIsBuiltOnceAndOutlivesADomainReload)
{
    const TypeRecord& type = *LensFlare::GetStaticTypeRecord();
    BoundProperty bound;
    // Binding a field first means that the table fetched next has already served a lookup.
    ASSERT_NE(BindGenericFloatCurve(Binding("Child", type, "m_Brightness"), *childTransform, bound), nullptr);
    // The pointer is kept to compare identity after the reload; equal contents alone would not
    // show that the table survived.
    const TypeTreeFieldTable* table = manager->GetNativeTable(type);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table) % 16, 0u);
    // Sorted by unsigned hash.
    for (uint32_t i = 1; i < table->count; ++i)
        EXPECT_LE(table->Entries()[i - 1].pathHash, table->Entries()[i].pathHash);

    // Runs the whole callback list, as a finished reload would. The manager's handler drops the
    // script tables, whose count must be 0 afterwards, but keeps the native ones, since native
    // layouts do not depend on the script domain.
    GetEngineCallbacks().assemblyReloadCompleted.Invoke();
    EXPECT_EQ(manager->GetScriptTableCount(), 0u);
    EXPECT_EQ(manager->GetNativeTable(type), table);
}

TEST(TypeTreeFieldKindTest, ClassifiesByTypeNameAndMetaFlags)
{
    // Both inputs matter. UInt8 counts as a bool with the 0x100 flag and as nothing without it,
    // while a float that is bindable with no flags becomes unbindable with 0x800000. Being numeric
    // is not enough either: unsigned int and double are refused.
    const struct
    {
        const char* typeName;
        uint32_t metaFlags;
        BoundPropertyKind kind;
    } kCases[] = {
        {"float", 0, kBoundPropertyFloatField},     {"float", 0x800000u, kBoundPropertyNone}, {"bool", 0, kBoundPropertyBoolField},
        {"UInt8", 0x100u, kBoundPropertyBoolField}, {"UInt8", 0, kBoundPropertyNone},         {"int", 0, kBoundPropertyIntField},
        {"int", 0x800100u, kBoundPropertyNone},     {"unsigned int", 0, kBoundPropertyNone},  {"double", 0, kBoundPropertyNone},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ClassifyTypeTreeField(c.typeName, static_cast<TransferMetaFlags>(c.metaFlags)), c.kind)
            << c.typeName << " " << c.metaFlags;
}

TEST(BoundPropertyValueTest, WritesRoundIntsThresholdBoolsAndSeeNaNAsAChange)
{
    // These three variables are shared by all rows, so each expected "changed" depends on what
    // earlier rows left and the order of the rows must be kept. The integer goes 0, 3, -2, 3, 3,
    // 2: writing 3.4 over 3 rounds to 3 and reports no change. The flag starts at 1 and the float
    // at NaN so that their first writes count as changes.
    int32_t integer = 0;
    uint8_t flag = 1;
    float real = std::numeric_limits<float>::quiet_NaN();
    // Halves round upwards, not away from zero: 2.5 becomes 3 but -2.5 becomes -2. Bools go by
    // magnitude: 0.001 still stores false, while -0.0011 stores true.
    const struct
    {
        BoundPropertyKind kind;
        float written;
        double stored;
        bool changed;
    } kCases[] = {
        {kBoundPropertyIntField, 2.5f, 3, true},        {kBoundPropertyIntField, -2.5f, -2, true},
        {kBoundPropertyIntField, 2.6f, 3, true},        {kBoundPropertyIntField, 3.4f, 3, false},
        {kBoundPropertyScriptEnumField, 1.5f, 2, true}, {kBoundPropertyBoolField, 0.001f, 0, true},
        {kBoundPropertyBoolField, -0.0011f, 1, true},   {kBoundPropertyFloatField, 1.0f, 1.0, true},
        {kBoundPropertyFloatField, 1.0f, 1.0, false},
    };
    for (const auto& c : kCases)
    {
        BoundProperty bound;
        bound.kind = c.kind;
        // The storage behind the pointer has to match the kind, because the pointer carries no
        // type: one byte for a bool, a float for a float, and 32 bits for both the int and the
        // script enum.
        bound.value = c.kind == kBoundPropertyBoolField    ? static_cast<void*>(&flag)
                      : c.kind == kBoundPropertyFloatField ? static_cast<void*>(&real)
                                                           : static_cast<void*>(&integer);
        EXPECT_EQ(SetBoundFloatValue(bound, c.written), c.changed) << c.kind << " " << c.written;
        // The read gives the value as stored, not as written: after 2.5 goes into an int, 3 comes
        // back.
        EXPECT_EQ(GetBoundFloatValue(bound), static_cast<float>(c.stored)) << c.kind << " " << c.written;
    }
    // NaN against NaN is a change too.
    BoundProperty bound;
    bound.kind = kBoundPropertyFloatField;
    bound.value = &real;
    // The loop left 1.0 here, so this write is an ordinary change. The next one puts NaN over NaN
    // and still reports a change, because NaN compares unequal to itself.
    EXPECT_TRUE(SetBoundFloatValue(bound, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(SetBoundFloatValue(bound, std::numeric_limits<float>::quiet_NaN()));
}

// A binder that claims one attribute and accepts targets while told to.
class TestBinder : public PropertyBinder
{
public:
    // One stored number serves every bound property, so a value that comes back shows that both
    // the write and the read went through this binder.
    float GetFloatValue(const BoundProperty&) override { return stored; }
    void SetFloatValue(const BoundProperty&, float value) override { stored = value; }
    void SetPPtrValue(const BoundProperty&, InstanceID) override {}
    InstanceID GetPPtrValue(const BoundProperty&) override { return 0; }
    // Returning true claims the attribute, and 77 takes the place of the name's hash. Returning
    // false leaves the binding untouched, so the manager treats the attribute as a plain field
    // name.
    bool GenerateBinding(const String& attribute, bool, GenericBinding& binding) override
    {
        if (attribute != String("customValue"))
            return false;
        binding.attribute = 77;
        return true;
    }
    // A null result refuses the target. On success the value is a token of the binder's own, not
    // an address: 5 is never dereferenced here and just has to reach the bound property unchanged.
    const TypeRecord* BindValue(Object&, const GenericBinding&, BoundProperty& bound) override
    {
        if (!accepts)
            return nullptr;
        bound.value = reinterpret_cast<void*>(static_cast<uintptr_t>(5));
        return &pseudo_types::kFloat;
    }
    String SerializedPathToAttribute(Object&, const String&) override { return String(); }
    String BoundPropertyToSerializedPath(const BoundProperty&) override { return String(); }

    // Switched by the test to tell a refusal by the binder apart from a binder that is not
    // registered.
    bool accepts = true;
    float stored = 0.0f;
};

TEST_F(BindingHierarchy, CustomKindBindsOnlyWithARegisteredAcceptingBinder)
{
    const TypeRecord& type = *LensFlare::GetStaticTypeRecord();
    // The kind serves here as a free slot for a lens flare binder. It has to be empty at the
    // start, or the checks after the withdrawal would mean nothing.
    ASSERT_EQ(manager->GetBinder(kBoundPropertyRenderer), nullptr);
    // Without the binder the attribute is a plain name.
    EXPECT_EQ(Binding("Child", type, "customValue").customType, 0);

    // The binder lives on the stack and the manager keeps a pointer to it, so it must be
    // unregistered before this test returns.
    TestBinder binder;
    const uint32_t before = manager->GetRegisteredBinderCount();
    manager->RegisterPropertyBinder(type, kBoundPropertyRenderer, binder);
    const GenericBinding binding = Binding("Child", type, "customValue");
    // The binding records which slot claimed it; binding it later uses this kind to find the
    // binder again.
    EXPECT_EQ(binding.customType, kBoundPropertyRenderer);
    EXPECT_EQ(binding.attribute, 77u);
    // A base class's binding is not claimed by a derived class's binder.
    EXPECT_EQ(Binding("Child", *Behaviour::GetStaticTypeRecord(), "customValue").customType, 0);

    BoundProperty bound;
    ASSERT_EQ(BindGenericFloatCurve(binding, *childTransform, bound), &pseudo_types::kFloat);
    EXPECT_EQ(bound.kind, kBoundPropertyRenderer);
    EXPECT_EQ(bound.binder, &binder);
    EXPECT_EQ(bound.target, flare);
    EXPECT_EQ(bound.value, reinterpret_cast<void*>(static_cast<uintptr_t>(5)));
    // Writes through a binder report no change even when the value differs, as it does here from 0
    // to 4. The read on the next line shows that the write arrived.
    EXPECT_FALSE(SetBoundFloatValue(bound, 4.0f));
    EXPECT_EQ(GetBoundFloatValue(bound), 4.0f);

    // The binding itself is unchanged; the binder now turns the target down. The bound property
    // must then hold neither the kind nor a pointer to the binder.
    binder.accepts = false;
    BoundProperty refused;
    EXPECT_EQ(BindGenericFloatCurve(binding, *childTransform, refused), nullptr);
    EXPECT_EQ(refused.kind, kBoundPropertyNone);
    EXPECT_EQ(refused.binder, nullptr);

    // The owner withdraws the binder before freeing it.
    manager->UnregisterPropertyBinder(type, kBoundPropertyRenderer, binder);
    EXPECT_EQ(manager->GetBinder(kBoundPropertyRenderer), nullptr);
    EXPECT_EQ(manager->GetRegisteredBinderCount(), before);
    // The binder would accept again, so the refusal that follows can come only from its missing
    // registration.
    binder.accepts = true;
    EXPECT_EQ(BindGenericFloatCurve(binding, *childTransform, refused), nullptr);
}

TEST(AnimationBindingManagerTest, BinderKindPastTheSlotsIsRefused)
{
    AnimationBindingManager* manager = GetAnimationBindingManager();
    ASSERT_NE(manager, nullptr);
    // No unregistration is needed at the end, because a refused binder is not stored.
    TestBinder binder;
    const uint32_t before = manager->GetRegisteredBinderCount();
    // The capture has to exist before the registration, which logs the refused kind.
    test::LogCapture log;
    manager->RegisterPropertyBinder(*LensFlare::GetStaticTypeRecord(), static_cast<BoundPropertyKind>(31), binder);
    EXPECT_EQ(manager->GetRegisteredBinderCount(), before);
    EXPECT_TRUE(log.Contains("kind 31"));
}
// The classes register their binders before the module comes up; the module's start-up has them
// register again through its interface, so the manager holds them, and the light's table binds
// a real light's properties.
MORIX_CHILD_SCENARIO(AnimationBindingsThroughTheModule)
{
    // Both tables are static because the registration keeps pointers to them while the runtime
    // runs.
    static const ModuleRegistrationFunction kModules[] = {&RegisterAnimationModule};
    static const ModuleRegistrationTable kTable{kModules, 1};
    // Must come before the runtime starts, so that the start-up finds the animation module in the
    // table.
    SetModuleRegistrationTable(&kTable);
    // Each early exit has its own code, so the parent test can tell from the exit code which step
    // failed.
    if (!StartScriptingRuntime(argc, argv))
        return 1;
    AnimationBindingManager* manager = GetAnimationBindingManager();
    if (manager == nullptr)
        return 2;
    const PropertyBinder* lightTable = GetLightAnimationTable();
    // All three slots are still empty at this point, which shows that the later ones come from the
    // module's initialization.
    std::printf("before: light %d script %d rect %d\n", manager->GetBinder(kBoundPropertyLight) != nullptr,
                manager->GetBinder(kBoundPropertyMonoBehaviour) != nullptr, manager->GetBinder(kBoundPropertyRectTransform) != nullptr);
    // The module's start-up callback is what fills the slots; everything below depends on it.
    GetModuleCallbackLists().moduleInitialize.Invoke();
    lightTable = GetLightAnimationTable();
    // The null test is needed because a missing table and an empty slot are both null and would
    // otherwise compare as equal.
    std::printf("after: light %d script %d rect %d\n", lightTable != nullptr && manager->GetBinder(kBoundPropertyLight) == lightTable,
                manager->GetBinder(kBoundPropertyMonoBehaviour) != nullptr, manager->GetBinder(kBoundPropertyRectTransform) != nullptr);

    GameObject* root = CreateGameObject("LightRoot", "Transform", nullptr);
    GameObject* lamp = CreateGameObject("Lamp", "Transform", "Light", nullptr);
    if (root == nullptr || lamp == nullptr)
        return 3;
    lamp->QueryTransform()->SetParent(root->QueryTransform(), kSetParentKeepLocalPose);
    Transform* found = root->QueryTransform()->FindByPathAnyActivity("Lamp");
    if (found == nullptr)
        return 4;
    const TypeRecord& light = *Light::GetStaticTypeRecord();
    GenericBinding intensity;
    manager->CreateGenericBinding(String("Lamp"), light, 0, String("m_Intensity"), false, intensity);
    // The same attribute asked for as an object reference. The light's table must not claim it:
    // the expected output has kind 25 for the float curve and 0 for this one.
    GenericBinding reference;
    manager->CreateGenericBinding(String("Lamp"), light, 0, String("m_Intensity"), true, reference);
    BoundProperty bound;
    const TypeRecord* intensityType = BindGenericFloatCurve(intensity, *found, bound);
    SetBoundFloatValue(bound, 2.5f);
    // The intensity is printed twice, once from the light's own data and once through the binding,
    // so that a write that reached the binder but not the component would show.
    std::printf("intensity: kind %d as reference %d type %s binder %d stored %g read %g\n", intensity.customType, reference.customType,
                intensityType != nullptr ? intensityType->className : "none", bound.binder == lightTable,
                lamp->QueryComponent<Light>()->GetLightData().intensity, GetBoundFloatValue(bound));
    GenericBinding halo;
    manager->CreateGenericBinding(String("Lamp"), light, 0, String("m_DrawHalo"), false, halo);
    BoundProperty haloBound;
    const TypeRecord* haloType = BindGenericFloatCurve(halo, *found, haloBound);
    // A table binder keeps the property's index in the value pointer, so it is printed as a number
    // and never followed. The expected index is 5.
    std::printf("halo: type %s index %zu\n", haloType != nullptr ? haloType->className : "none",
                static_cast<size_t>(reinterpret_cast<uintptr_t>(haloBound.value)));

    GameObject* mesh = CreateGameObject("Mesh", "Transform", "MeshRenderer", nullptr);
    if (mesh == nullptr)
        return 5;
    mesh->QueryTransform()->SetParent(root->QueryTransform(), kSetParentKeepLocalPose);
    Renderer* renderer = mesh->QueryComponent<Renderer>();
    GenericBinding shadows;
    // The binding names the base class Renderer while the object holds a MeshRenderer, so binding
    // has to accept a component of a derived class.
    manager->CreateGenericBinding(String("Mesh"), *Renderer::GetStaticTypeRecord(), 0, String("m_ReceiveShadows"), false, shadows);
    BoundProperty shadowsBound;
    const TypeRecord* shadowsType = BindGenericFloatCurve(shadows, *mesh->QueryTransform(), shadowsBound);
    SetBoundFloatValue(shadowsBound, 0.0005f);
    // Read out before the next write overwrites it. 0.0005 lies below the bool threshold and must
    // give false, and 1.0 must then give true.
    const bool afterSmall = renderer->GetRenderData().GetReceiveShadows();
    SetBoundFloatValue(shadowsBound, 1.0f);
    std::printf("shadows: kind %d type %s table %d small %d one %d\n", shadows.customType,
                shadowsType != nullptr ? shadowsType->className : "none",
                manager->GetBinder(kBoundPropertyRendererTable) == static_cast<PropertyBinder*>(GetRendererAnimationTable()), afterSmall,
                renderer->GetRenderData().GetReceiveShadows());
    // Muscle curve names of an Animator (its class stands in by its ID) name their channel.
    TypeRecord animator;
    animator.classID = 95;
    GenericBinding muscle;
    // The attribute becomes a channel number, 1 for "MotionT.y", instead of a hash. The two
    // bindings after it show the limits: an ordinary name and a reference request both stay at
    // kind 0.
    manager->CreateGenericBinding(String(""), animator, 0, String("MotionT.y"), false, muscle);
    GenericBinding plain;
    manager->CreateGenericBinding(String(""), animator, 0, String("m_Speed"), false, plain);
    GenericBinding muscleReference;
    manager->CreateGenericBinding(String(""), animator, 0, String("MotionT.y"), true, muscleReference);
    std::printf("muscle: kind %d attribute %u; plain kind %d; as reference kind %d\n", muscle.customType, muscle.attribute,
                plain.customType, muscleReference.customType);
    // The lamp and the mesh are children of this root and go with it, while the binders are still
    // registered.
    DestroyGameObjectHierarchy(*root);
    GetModuleCallbackLists().moduleCleanup.Invoke();
    // Counts the occupied slots by adding 0 or 1 for each. The number of registered entries is
    // printed beside it because an emptied slot does not prove that its entry is gone too.
    int held = 0;
    for (int32_t kind = 0; kind < AnimationBindingManager::kBinderSlotCount; ++kind)
        held += manager->GetBinder(static_cast<BoundPropertyKind>(kind)) != nullptr;
    std::printf("after clean-up: %d binders, %u entries\n", held, manager->GetRegisteredBinderCount());
    SetModuleRegistrationTable(nullptr);
    return 0;
}

TEST(AnimationBindingManagerTest, ClassBindersReachTheManagerThroughTheModule)
{
    // Runs in a child process, since the scenario starts a runtime with its own module table and
    // runs module clean-up, which would disturb the runtime shared by the other tests.
    const test::ChildResult result = test::RunChild("AnimationBindingsThroughTheModule", test::BuiltDataFolder());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // One unbroken block: other output may come before or after it, but a line in between, or a
    // different order, fails the test.
    const std::string expected = "before: light 0 script 0 rect 0\n"
                                 "after: light 1 script 1 rect 1\n"
                                 "intensity: kind 25 as reference 0 type float binder 1 stored 2.5 read 2.5\n"
                                 "halo: type bool index 5\n"
                                 "shadows: kind 26 type bool table 1 small 0 one 1\n"
                                 "muscle: kind 8 attribute 1; plain kind 0; as reference kind 0\n"
                                 "after clean-up: 0 binders, 0 entries\n";
    EXPECT_NE(result.output.find(expected), std::string::npos) << result.output;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
