// Legacy curve names bound on real hierarchies of the booted runtime: material property
// expressions on a renderer with two materials (written into the renderer's own copies),
// transform and game-object attributes, serialized fields of native and script components
// (flags that refuse animation, UInt8 as bool only with its flag), the generic path for other
// classes, and a whole key map bound at once with its topmost animated transforms.
#include "Modules/Animation/Legacy/LegacyCurveBinding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Runtime/Rendering/Flares/LensFlare.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Modules/Animation/Legacy/CurveKeyMap.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Finds a class by name in the test assembly's image. Mono returns null for an unknown name, so
// SetUp asserts on both results before using them.
MonoClass* LegacyClass(const char* name)
{
    return g_ScriptingRuntime.mono_class_from_name(test::BootManager().GetAssemblyImage(test::kAnimationTestScriptsSlot),
                                                   "Morix.AnimationTests", name);
}

// Builds a key with its hash filled in, as the key map compares and probes by the stored hash. The
// key keeps the text pointers and doesn't copy the characters, so path and attribute must outlive
// it; the callers here pass literals.
CurveBindingKey Key(const char* path, const TypeRecord* type, const char* attribute, MonoScript* script = nullptr)
{
    CurveBindingKey key{path, type, attribute, script, 0};
    key.hash = CurveBindingKey::ComputeHash(key);
    return key;
}

// Root -> Body (MeshRenderer, two materials) -> Arm -> Hand (LegacyFields); Root -> Leg.
class LegacyBindingScene : public ::testing::Test
{
protected:
    // A failed ASSERT in here skips the test body, but gtest still runs TearDown. That is why the
    // members start as null and are checked there.
    void SetUp() override
    {
        root = test::MakeHierarchyNode("Root", nullptr);
        body = CreateGameObject("Body", "Transform", "MeshRenderer", nullptr);
        ASSERT_NE(body, nullptr);
        body->QueryTransform()->SetParent(root->QueryTransform(), kSetParentKeepLocalPose);
        arm = test::MakeHierarchyNode("Arm", body);
        hand = test::MakeHierarchyNode("Hand", arm);
        leg = test::MakeHierarchyNode("Leg", root);
        renderer = body->QueryComponent<Renderer>();
        ASSERT_NE(renderer, nullptr);
        // Iterates by reference to the pointers, so each new material lands in the array and
        // TearDown can delete those already made if a later one fails.
        for (Material*& material : materials)
        {
            material = Material::CreateWithShader(nullptr, kHideFlagNone);
            ASSERT_NE(material, nullptr);
        }
        // The two slots have to exist before the next lines assign a material to each.
        renderer->SetMaterialCount(2);
        renderer->SetMaterialID(0, materials[0]->GetInstanceID());
        renderer->SetMaterialID(1, materials[1]->GetInstanceID());
        fieldsClass = LegacyClass("LegacyFields");
        // No component of this class is added to the hierarchy, so a key that asks for its script
        // has nothing to bind to.
        otherClass = LegacyClass("OtherLegacyFields");
        ASSERT_NE(fieldsClass, nullptr);
        ASSERT_NE(otherClass, nullptr);
        behaviour = test::AddScriptComponent(objects, hand, fieldsClass);
        ASSERT_NE(behaviour, nullptr);
        ASSERT_NE(behaviour->GetInstance(), nullptr);
        script = test::MakeScript(objects, fieldsClass);
        otherScript = test::MakeScript(objects, otherClass);
    }
    void TearDown() override
    {
        // Destroying the root takes the whole hierarchy with it, including objects that a test has
        // parented below it.
        if (root != nullptr)
            DestroyGameObjectHierarchy(*root);
        // The renderer's own copies went with it; the shared materials are ours.
        for (Material* material : materials)
            if (material != nullptr)
                Object::Delete(material);
    }

    // Curve paths are relative to this transform: "Body/Arm" starts at its child, and an empty
    // path means the root itself.
    Transform& Root() { return *root->QueryTransform(); }
    // Reads a field straight from the managed instance, by the runtime's field offset. This is
    // independent of the binding code, so it can confirm where a bound write went.
    float& ManagedFloat(const char* name)
    {
        MonoClassField* field = GetManagedClassField(fieldsClass, name);
        return *reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(behaviour->GetInstance()) + GetManagedFieldOffset(field));
    }

    // Declared before the test objects, and so destroyed after them: members go in reverse order,
    // and the scripts need the scripting manager while they are taken down.
    test::ScopedScriptingManager scripting;
    test::TestObjects objects;
    GameObject* root = nullptr;
    GameObject* body = nullptr;
    GameObject* arm = nullptr;
    GameObject* hand = nullptr;
    GameObject* leg = nullptr;
    Renderer* renderer = nullptr;
    Material* materials[2] = {nullptr, nullptr};
    MonoClass* fieldsClass = nullptr;
    MonoClass* otherClass = nullptr;
    MonoBehaviour* behaviour = nullptr;
    MonoScript* script = nullptr;
    MonoScript* otherScript = nullptr;
};

TEST_F(LegacyBindingScene, MaterialExpressionsBindByTheirLettersAndWriteTheRenderersOwnCopy)
{
    const struct
    {
        const char* attribute;
        bool binds;
        // 14 is a plain float, 15 a colour channel and 16 a texture's scale and offset.
        uint32_t kind;
        // Colours count r, g, b, a as 0 to 3. Texture expressions count scale.x, scale.y,
        // offset.x, offset.y as 0 to 3, so an offset starts at 2.
        uint32_t component;
        // The slot number from the bracket; an expression without one means slot 0.
        intptr_t material;
        const char* property;
    } kCases[] = {
        {"_Color.r", true, 15, 0, 0, "_Color"},
        {"[1]._Color.a", true, 15, 3, 1, "_Color"},
        {"_Glossiness", true, 14, 0, 0, "_Glossiness"},
        // The property is the text before the first dot, and "_" selects no component.
        {"material._Color.r", false, 0, 0, 0, nullptr},
        {"_MainTex.offset.y", true, 16, 3, 0, "_MainTex"},
        {"_MainTex.offset.x", true, 16, 2, 0, "_MainTex"},
        {"_MainTex.scale.x", true, 16, 0, 0, "_MainTex"},
        {"[1]._MainTex.scale.y", true, 16, 1, 1, "_MainTex"},
        // "r" names a channel only as the last character; "x" does not need to be.
        {"_Color.rgb", false, 0, 0, 0, nullptr},
        {"_Color.xyz", true, 15, 0, 0, "_Color"},
        {"_Color.b", true, 15, 2, 0, "_Color"},
        {"_Color.g", true, 15, 1, 0, "_Color"},
        {"_Color.q", false, 0, 0, 0, nullptr},
        {"_Color.", false, 0, 0, 0, nullptr},
        // A bracket needs a later dot.
        {"[1]_Color", false, 0, 0, 0, nullptr},
    };
    for (const auto& c : kCases)
    {
        // A new record for each row, so that a refused expression can be seen to leave the bind
        // type at 0.
        LegacyBoundProperty bound;
        const bool binds = BindLegacyCurve(Key("Body", Material::GetStaticTypeRecord(), c.attribute), bound, Root());
        ASSERT_EQ(binds, c.binds) << c.attribute;
        if (!c.binds)
        {
            EXPECT_EQ(bound.bindType, 0u) << c.attribute;
            continue;
        }
        const int32_t id = ShaderPropertyNameToID(c.property);
        // The kind takes the low 5 bits, the low 24 bits of the property ID come next and the
        // component fills the top 3. For "[1]._Color.a" that is 15 and 3 << 29, so 0x6000000F with
        // the ID's bits in between.
        EXPECT_EQ(bound.bindType, c.kind | ((uint32_t(id) & 0xFFFFFFu) << 5) | (c.component << 29)) << c.attribute;
        // The full ID is kept beside the packed one, which has room for 24 bits of it.
        EXPECT_EQ(bound.propertyID, id) << c.attribute;
        // For material kinds the value pointer holds the slot number itself and is not an address
        // to write through.
        EXPECT_EQ(reinterpret_cast<intptr_t>(bound.value), c.material) << c.attribute;
        // The target is the renderer, not the material, because the write has to go to the
        // renderer's own copy in that slot.
        EXPECT_EQ(bound.target, renderer) << c.attribute;
        EXPECT_EQ(bound.targetInstanceID, renderer->GetInstanceID()) << c.attribute;
    }

    LegacyBoundProperty alpha, red, gloss, offsetY, scaleX;
    ASSERT_TRUE(BindLegacyCurve(Key("Body", Material::GetStaticTypeRecord(), "[1]._Color.a"), alpha, Root()));
    ASSERT_TRUE(BindLegacyCurve(Key("Body", Material::GetStaticTypeRecord(), "_Color.r"), red, Root()));
    ASSERT_TRUE(BindLegacyCurve(Key("Body", Material::GetStaticTypeRecord(), "_Glossiness"), gloss, Root()));
    ASSERT_TRUE(BindLegacyCurve(Key("Body", Material::GetStaticTypeRecord(), "_MainTex.offset.y"), offsetY, Root()));
    ASSERT_TRUE(BindLegacyCurve(Key("Body", Material::GetStaticTypeRecord(), "_MainTex.scale.x"), scaleX, Root()));
    // The values are all different, so a write to the wrong channel or slot shows up, and all are
    // exact in binary, so the comparisons below can be exact too.
    EXPECT_TRUE(SetLegacyBoundFloat(alpha, 0.25f));
    EXPECT_TRUE(SetLegacyBoundFloat(red, 0.75f));
    EXPECT_TRUE(SetLegacyBoundFloat(gloss, 0.125f));
    EXPECT_TRUE(SetLegacyBoundFloat(offsetY, 3.0f));
    EXPECT_TRUE(SetLegacyBoundFloat(scaleX, 5.0f));
    // Both slots now hold per-renderer copies; the shared materials are untouched.
    Material* first = static_cast<Material*>(DereferenceInstanceID(renderer->GetMaterialArray()[0]));
    Material* second = static_cast<Material*>(DereferenceInstanceID(renderer->GetMaterialArray()[1]));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, materials[0]);
    EXPECT_NE(second, materials[1]);
    EXPECT_EQ(second->GetColor(FastPropertyName("_Color")).a, 0.25f);
    EXPECT_EQ(first->GetColor(FastPropertyName("_Color")).r, 0.75f);
    EXPECT_EQ(first->GetFloat(FastPropertyName("_Glossiness")), 0.125f);
    const Vector4f scaleOffset = first->GetTextureScaleOffset(FastPropertyName("_MainTex"));
    // The vector holds scale in x and y and offset in z and w, the same order as component numbers
    // 0 to 3. So scale.x is read from x and offset.y from w.
    EXPECT_EQ(scaleOffset.x, 5.0f);
    EXPECT_EQ(scaleOffset.w, 3.0f);
    EXPECT_NE(materials[1]->GetColor(FastPropertyName("_Color")).a, 0.25f);

    // A material index at or past the renderer's slots binds but writes nothing.
    LegacyBoundProperty third;
    // Slot 2 is the first one past the renderer's two. Binding doesn't compare the number with the
    // slot count, so the refusal comes at the write.
    ASSERT_TRUE(BindLegacyCurve(Key("Body", Material::GetStaticTypeRecord(), "[2]._Color.r"), third, Root()));
    EXPECT_FALSE(SetLegacyBoundFloat(third, 1.0f));
    // The refused write must not add a slot to make room either.
    EXPECT_EQ(renderer->GetMaterialCount(), 2);
    // Without a renderer a material curve stays unbound.
    LegacyBoundProperty none;
    EXPECT_FALSE(BindLegacyCurve(Key("Body/Arm", Material::GetStaticTypeRecord(), "_Color.r"), none, Root()));
}

TEST_F(LegacyBindingScene, TransformAndGameObjectAttributesAreWholeNames)
{
    Transform* armTransform = arm->QueryTransform();
    // "m_LocalPositionX" would pass a prefix match and "m_localPosition" a match that ignores
    // case; both must fail. "m_LocalPosition" on the game object fails because each class has its
    // own set of names.
    const struct
    {
        const char* path;
        const TypeRecord* type;
        const char* attribute;
        // 0 marks a row that must not bind. The expected return value is derived from it, and its
        // target stays null.
        uint32_t bindType;
        Object* target;
    } kCases[] = {
        {"Body/Arm", Transform::GetStaticTypeRecord(), "m_LocalPosition", 1, armTransform},
        {"Body/Arm", Transform::GetStaticTypeRecord(), "m_LocalRotation", 2, armTransform},
        {"Body/Arm", Transform::GetStaticTypeRecord(), "m_LocalScale", 3, armTransform},
        {"Body/Arm", Transform::GetStaticTypeRecord(), "m_LocalEuler", 4, armTransform},
        {"", Transform::GetStaticTypeRecord(), "m_LocalScale", 3, root->QueryTransform()},
        {"Body/Arm", Transform::GetStaticTypeRecord(), "m_LocalPositionX", 0, nullptr},
        {"Body/Arm", Transform::GetStaticTypeRecord(), "m_localPosition", 0, nullptr},
        {"Body/Arm", GameObject::GetStaticTypeRecord(), "m_IsActive", 7, arm},
        {"Body/Arm", GameObject::GetStaticTypeRecord(), "m_LocalPosition", 0, nullptr},
        {"Body/Nope", Transform::GetStaticTypeRecord(), "m_LocalPosition", 0, nullptr},
    };
    for (const auto& c : kCases)
    {
        LegacyBoundProperty bound;
        EXPECT_EQ(BindLegacyCurve(Key(c.path, c.type, c.attribute), bound, Root()), c.bindType != 0) << c.attribute;
        EXPECT_EQ(bound.bindType, c.bindType) << c.path << " " << c.attribute;
        EXPECT_EQ(bound.target, c.target) << c.path << " " << c.attribute;
    }
    LegacyBoundProperty active;
    ASSERT_TRUE(BindLegacyCurve(Key("Body/Arm", GameObject::GetStaticTypeRecord(), "m_IsActive"), active, Root()));
    // A float drives the flag: 0 switches the object off and 1 switches it on again. One binding
    // serves both writes.
    EXPECT_TRUE(SetLegacyBoundFloat(active, 0.0f));
    EXPECT_FALSE(arm->IsActive());
    EXPECT_TRUE(SetLegacyBoundFloat(active, 1.0f));
    EXPECT_TRUE(arm->IsActive());
}

TEST_F(LegacyBindingScene, SerializedFieldsBindByTheirTypeTreeNodeAndFlags)
{
    BindingTypeTreeCache* cache = GetBindingTypeTreeCache();
    ASSERT_NE(cache, nullptr);
    // The counts are compared with this starting value and not with 0, as trees kept from earlier
    // use may already be in the cache.
    const uint32_t cachedBefore = cache->GetCount();
    const TypeRecord& behaviourType = *MonoBehaviour::GetStaticTypeRecord();

    // A float of the managed instance: kept as an offset and written where the runtime keeps it.
    LegacyBoundProperty speed;
    ASSERT_TRUE(ResolveLegacyAttribute(cache, behaviourType, *behaviour, "speed", speed));
    EXPECT_EQ(speed.bindType, uint32_t(kLegacyBindFloatField));
    // 1 means that the value is an offset into the managed instance, 0 that it is an address
    // inside the native object.
    EXPECT_EQ(speed.managedField, 1);
    // The resolver is called directly here, without the lookup by path, so the test supplies the
    // target that the write needs.
    speed.target = behaviour;
    EXPECT_TRUE(SetLegacyBoundFloat(speed, 2.5f));
    EXPECT_EQ(ManagedFloat("speed"), 2.5f);

    // A UInt8 is a bool only with its flag: the behaviour's enabled byte has it, a script byte
    // does not; reference parts carry the not-animatable flag.
    LegacyBoundProperty enabled;
    ASSERT_TRUE(ResolveLegacyAttribute(cache, behaviourType, *behaviour, "m_Enabled", enabled));
    EXPECT_EQ(enabled.bindType, uint32_t(kLegacyBindBoolField));
    EXPECT_EQ(enabled.managedField, 0);
    // The address must lie within the behaviour itself, from its first byte up to but not
    // including its end.
    EXPECT_GE(enabled.value, static_cast<void*>(behaviour));
    EXPECT_LT(enabled.value, static_cast<void*>(reinterpret_cast<uint8_t*>(behaviour) + sizeof(MonoBehaviour)));
    const struct
    {
        // "level" is a byte without the bool flag, "target" a whole reference and the two names
        // below it its parts. "nothing" matches no field, and "speed.x" asks for a child of a
        // plain float.
        const char* attribute;
    } kRefused[] = {{"level"}, {"target.m_FileID"}, {"target.m_PathID"}, {"target"}, {"nothing"}, {"speed.x"}};
    for (const auto& c : kRefused)
    {
        LegacyBoundProperty bound;
        EXPECT_FALSE(ResolveLegacyAttribute(cache, behaviourType, *behaviour, c.attribute, bound)) << c.attribute;
        EXPECT_EQ(bound.bindType, 0u) << c.attribute;
    }
    // Script trees are made per resolution and never kept.
    EXPECT_EQ(cache->GetCount(), cachedBefore);

    // A native class's tree is made once and kept by class; its fields lie in the object.
    GameObject* flareObject = CreateGameObject("Flare", "Transform", "LensFlare", nullptr);
    ASSERT_NE(flareObject, nullptr);
    // Being parented under the root also hands the object to TearDown, so the test doesn't destroy
    // it itself.
    flareObject->QueryTransform()->SetParent(root->QueryTransform(), kSetParentKeepLocalPose);
    LensFlare* flare = flareObject->QueryComponent<LensFlare>();
    const TypeRecord& flareType = *LensFlare::GetStaticTypeRecord();
    // Has to be asked before the first resolution, which makes the tree. If something made it
    // earlier, the count must stay the same, otherwise it grows by exactly one.
    const bool hadTree = cache->Find(flareType) != nullptr;
    LegacyBoundProperty brightness;
    ASSERT_TRUE(ResolveLegacyAttribute(cache, flareType, *flare, "m_Brightness", brightness));
    EXPECT_EQ(brightness.bindType, uint32_t(kLegacyBindFloatField));
    EXPECT_EQ(brightness.managedField, 0);
    brightness.target = flare;
    EXPECT_TRUE(SetLegacyBoundFloat(brightness, 0.375f));
    // Read back through the component's own getter, which shows that the bound address is the
    // field it uses.
    EXPECT_EQ(flare->GetBrightness(), 0.375f);
    const uint32_t cachedAfter = cache->GetCount();
    EXPECT_EQ(cachedAfter, cachedBefore + (hadTree ? 0u : 1u));
    LegacyBoundProperty red;
    // The dot steps from the colour's node to its child, and the channel then binds as an ordinary
    // float field.
    ASSERT_TRUE(ResolveLegacyAttribute(cache, flareType, *flare, "m_Color.r", red));
    EXPECT_EQ(red.bindType, uint32_t(kLegacyBindFloatField));
    LegacyBoundProperty directional;
    ASSERT_TRUE(ResolveLegacyAttribute(cache, flareType, *flare, "m_Directional", directional));
    EXPECT_EQ(directional.bindType, uint32_t(kLegacyBindBoolField));
    LegacyBoundProperty missing;
    EXPECT_FALSE(ResolveLegacyAttribute(cache, flareType, *flare, "m_Color.q", missing));
    // The three later lookups, one of them failed, all used the tree already kept and added none.
    EXPECT_EQ(cache->GetCount(), cachedAfter);
}

TEST_F(LegacyBindingScene, AKeyMapBindsAtOnceIntoItsIndicesWithTheTopmostAnimatedTransforms)
{
    CurveKeyMap map;
    map.Reserve();
    const CurveBindingKey keys[] = {
        Key("Body/Arm", Transform::GetStaticTypeRecord(), "m_LocalPosition"),
        Key("Body/Arm/Hand", Transform::GetStaticTypeRecord(), "m_LocalRotation"),
        Key("Leg", Transform::GetStaticTypeRecord(), "m_LocalScale"),
        Key("Body", Material::GetStaticTypeRecord(), "_Color.r"),
        // Two keys that differ only in script: two indices, only the script present binds.
        Key("Body/Arm/Hand", MonoBehaviour::GetStaticTypeRecord(), "speed", script),
        Key("Body/Arm/Hand", MonoBehaviour::GetStaticTypeRecord(), "speed", otherScript),
        Key("Missing", GameObject::GetStaticTypeRecord(), "m_IsActive"),
    };
    // Indices follow the order of insertion, so record i of the bound array belongs to keys[i] in
    // all the checks below.
    for (size_t i = 0; i < std::size(keys); ++i)
        ASSERT_EQ(map.FindOrInsert(keys[i]), int32_t(i));
    // A repeated key gets its old index and takes no new one, which keeps the map at seven
    // entries.
    ASSERT_EQ(map.FindOrInsert(Key("Body/Arm", Transform::GetStaticTypeRecord(), "m_LocalPosition")), 0);

    // Records that exist keep what a failed bind does not overwrite; new ones start zeroed.
    dynamic_array<LegacyBoundProperty> bound(kMemAnimation);
    bound.resize_initialized(7, LegacyBoundProperty{});
    // Stale values in the record of the "Missing" key, which can't bind. The bind clears its type
    // and leaves the state mask and instance ID alone, as checked below.
    bound[6].bindType = 5;
    bound[6].stateMask = 0x55;
    bound[6].targetInstanceID = 1234;
    dynamic_array<Transform*> animated(kMemAnimation);
    // A leftover entry, which the bind must drop: the list is rebuilt, not appended to.
    animated.push_back(nullptr);
    BindLegacyCurves(GetBindingTypeTreeCache(), map, Root(), bound, animated);
    // Stops the test before the records are indexed if the array doesn't have one record for each
    // key.
    ASSERT_EQ(bound.size(), std::size(keys));
    EXPECT_EQ(bound[0].bindType, 1u);
    EXPECT_EQ(bound[0].target, arm->QueryTransform());
    EXPECT_EQ(bound[1].bindType, 2u);
    EXPECT_EQ(bound[2].bindType, 3u);
    // Compares the kind alone, since the full bind type also carries the property ID, as the
    // material test shows.
    EXPECT_EQ(bound[3].GetKind(), 15u);
    EXPECT_EQ(bound[3].target, renderer);
    EXPECT_EQ(bound[4].bindType, uint32_t(kBoundPropertyFloatField));
    EXPECT_EQ(bound[4].target, behaviour);
    EXPECT_EQ(bound[4].targetInstanceID, behaviour->GetInstanceID());
    // The path and attribute are those of key 4. Only the script differs, and Hand has no
    // component of that one.
    EXPECT_EQ(bound[5].bindType, 0u);
    EXPECT_EQ(bound[6].bindType, 0u);
    EXPECT_EQ(bound[6].stateMask, 0x55u);
    EXPECT_EQ(bound[6].targetInstanceID, 1234);
    // Hand lies below the flagged Arm: only the topmost transforms, depth first.
    ASSERT_EQ(animated.size(), 2u);
    EXPECT_EQ(animated[0], arm->QueryTransform());
    EXPECT_EQ(animated[1], leg->QueryTransform());
    // Writes straight away: binding the whole map has already filled in the target, which the test
    // above had to set by hand.
    EXPECT_TRUE(SetLegacyBoundFloat(bound[4], 4.5f));
    EXPECT_EQ(ManagedFloat("speed"), 4.5f);

    // A rebind with no transform property bound leaves the list empty and no flag behind.
    CurveKeyMap others;
    others.FindOrInsert(Key("Body", Material::GetStaticTypeRecord(), "_Glossiness"));
    others.FindOrInsert(Key("Body/Arm", GameObject::GetStaticTypeRecord(), "m_IsActive"));
    BindLegacyCurves(GetBindingTypeTreeCache(), others, Root(), bound, animated);
    EXPECT_TRUE(animated.empty());
    // The array follows the new map's size and shrinks from seven records to two.
    EXPECT_EQ(bound.size(), 2u);
    // The scratch bit marks transforms while the animated list is built. One left set could be
    // taken for a mark in a later pass, so all five nodes must be clear.
    for (GameObject* node : {root, body, arm, hand, leg})
        EXPECT_FALSE(node->QueryTransform()->GetScratchBit()) << node->GetName();

    // A transform bound through one of its serialized fields alone is not an animated transform.
    CurveKeyMap fields;
    // With ".x" the name is no longer one of the whole transform names, so it resolves through the
    // type tree to a float field instead of bind types 1 to 4.
    fields.FindOrInsert(Key("Leg", Transform::GetStaticTypeRecord(), "m_LocalPosition.x"));
    BindLegacyCurves(GetBindingTypeTreeCache(), fields, Root(), bound, animated);
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_EQ(bound[0].bindType, uint32_t(kLegacyBindFloatField));
    EXPECT_EQ(bound[0].target, leg->QueryTransform());
    EXPECT_TRUE(animated.empty());
}

TEST_F(LegacyBindingScene, ReferenceKindsAndUnboundRecordsTakeNoFloat)
{
    // A float write never lands in a material or sprite reference field, nor in an unbound record.
    float storage = 7.0f;
    // 0 is an unbound record, 12 and 13 are the reference kinds.
    for (uint32_t kind : {0u, 12u, 13u})
    {
        LegacyBoundProperty bound;
        bound.bindType = kind;
        // The value and target are both usable, so the refusal can come from the kind alone and a
        // stray write would change the storage.
        bound.value = &storage;
        bound.target = renderer;
        EXPECT_FALSE(SetLegacyBoundFloat(bound, 1.0f)) << kind;
        EXPECT_EQ(storage, 7.0f);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
