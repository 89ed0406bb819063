// The sprite renderer's animation binding: which curves bind, what the bound value reads and
// writes, and its registration with the animation module and withdrawal before it is freed.
#include "Runtime/Rendering/Sprites/SpriteRendererAnimationBinding.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/Rendering/Sprites/SpriteRenderer.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Drives the sprite renderer's property binder through a fake animation module whose two entry
// points append what they are given to a static list. The fixture withdraws whatever binder
// exists, empties the list and installs the fake, so a test starts with no binder and decides
// itself when one is registered. Tests that use a binder fetch it after registering and call it
// directly: GenerateBinding first, then BindValue, then reads and writes through a BoundProperty.
// Teardown withdraws the test's binder while the fake is still installed and only then puts the
// former module back.
struct BindingCall
{
    bool registering;
    const TypeRecord* type;
    BoundPropertyKind kind;
    PropertyBinder* binder;
    // Whether the binder was still the registered one when the module heard of it.
    bool binderAlive;
};

struct RecordingAnimation
{
    static inline std::vector<BindingCall> s_Calls;
    static void Register(const TypeRecord& type, BoundPropertyKind kind, PropertyBinder& binder)
    {
        // The comparison has to be made during the call: by the time a test reads the list the
        // binder has been withdrawn and the getter returns null.
        s_Calls.push_back({true, &type, kind, &binder, GetSpriteRendererAnimationBinding() == &binder});
    }
    static void Unregister(const TypeRecord& type, BoundPropertyKind kind, PropertyBinder& binder)
    {
        s_Calls.push_back({false, &type, kind, &binder, GetSpriteRendererAnimationBinding() == &binder});
    }
};

class SpriteRendererAnimationBindingTest : public test::RendererTestWorld
{
protected:
    void SetUp() override
    {
        RendererTestWorld::SetUp();
        m_Previous = GetAnimationInterface();
        // The class may have registered with a module of the program already: start from none.
        m_HadBinding = GetSpriteRendererAnimationBinding() != nullptr;
        // Comes before the interface is swapped, so that the module that was given the old binder
        // is the one told of its end. The list is emptied after it, which leaves no trace of this
        // withdrawal in a test's counts.
        UnregisterSpriteRendererAnimationBinding();
        RecordingAnimation::s_Calls.clear();
        m_Interface.RegisterBindingInterface = &RecordingAnimation::Register;
        m_Interface.UnregisterBindingInterface = &RecordingAnimation::Unregister;
        SetAnimationInterface(&m_Interface);
    }
    void TearDown() override
    {
        // The mirror of SetUp: the test's binder goes while the fake is installed, and the
        // program's own binder is registered again only once the former module is back to receive
        // it.
        UnregisterSpriteRendererAnimationBinding();
        SetAnimationInterface(m_Previous);
        if (m_HadBinding)
            RegisterSpriteRendererAnimationBinding();
        // The renderers go before the sprites they refer to.
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectImmediate(gameObject);
        for (Object* object : m_Objects)
            Object::Delete(object);
        RendererTestWorld::TearDown();
    }

    SpriteRenderer& MakeRenderer()
    {
        GameObject* gameObject = CreateGameObject("Animated", "Transform", "SpriteRenderer", nullptr);
        m_GameObjects.push_back(gameObject);
        return *gameObject->QueryComponent<SpriteRenderer>();
    }
    Sprite& MakeSprite()
    {
        auto* sprite = static_cast<Sprite*>(ProduceObject(&Sprite::s_TypeRecord, &Sprite::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        sprite->AwakeFromLoad(kAwakeModeLoadedFromFile);
        m_Objects.push_back(sprite);
        return *sprite;
    }

    // Installed by address, so it has to stay a member that lives until TearDown has put the
    // previous interface back.
    AnimationModuleInterface m_Interface;
    const AnimationModuleInterface* m_Previous = nullptr;
    bool m_HadBinding = false;
    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Objects;
};

TEST_F(SpriteRendererAnimationBindingTest, ItIsRegisteredForSpriteRenderersUnderKind23AndWithdrawnBeforeItIsFreed)
{
    RegisterSpriteRendererAnimationBinding();
    PropertyBinder* binder = GetSpriteRendererAnimationBinding();
    ASSERT_NE(binder, nullptr);
    // Besides keeping the pointer, this call must not reach the module: the two recorded calls
    // expected below are one registration and one withdrawal.
    RegisterSpriteRendererAnimationBinding();
    EXPECT_EQ(GetSpriteRendererAnimationBinding(), binder) << "a second registration makes nothing";
    UnregisterSpriteRendererAnimationBinding();
    EXPECT_EQ(GetSpriteRendererAnimationBinding(), nullptr);
    ASSERT_EQ(RecordingAnimation::s_Calls.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        const BindingCall& call = RecordingAnimation::s_Calls[i];
        EXPECT_EQ(call.registering, i == 0);
        EXPECT_EQ(call.type, &SpriteRenderer::s_TypeRecord);
        EXPECT_EQ(call.kind, kBoundPropertySpriteRenderer);
        // The number is pinned beside the name, so that renumbering the enumeration fails here.
        EXPECT_EQ(int(call.kind), 23);
        EXPECT_EQ(call.binder, binder);
        EXPECT_TRUE(call.binderAlive) << "the module hears of it while it exists";
    }
}

TEST_F(SpriteRendererAnimationBindingTest, WithoutTheAnimationModuleNothingIsMade)
{
    // The fake's list stays empty because the interface holding its entry points is no longer
    // installed.
    SetAnimationInterface(nullptr);
    RegisterSpriteRendererAnimationBinding();
    EXPECT_EQ(GetSpriteRendererAnimationBinding(), nullptr);
    EXPECT_TRUE(RecordingAnimation::s_Calls.empty());
}

TEST_F(SpriteRendererAnimationBindingTest, OnlyObjectReferenceCurvesNamedExactlyMSpriteBind)
{
    RegisterSpriteRendererAnimationBinding();
    PropertyBinder& binder = *GetSpriteRendererAnimationBinding();
    struct Row
    {
        const char* name;
        bool isObjectReference;
        bool binds;
    };
    // The refused names are near misses of the accepted one: a letter more, another case, a letter
    // less, nothing at all. A comparison by prefix or without regard to case would let one of them
    // through.
    const Row rows[] = {
        {"m_Sprite", true, true}, {"m_Sprite", false, false}, {"m_Sprites", true, false},
        {"m_sprite", true, false}, {"m_Sprit", true, false},  {"", true, false},
    };
    for (const Row& row : rows)
    {
        GenericBinding binding;
        // A marker that tells a refused binding, which must leave the attribute as it was, from an
        // accepted one, which writes 0.
        binding.attribute = 0xDEADBEEFu;
        EXPECT_EQ(binder.GenerateBinding(String(row.name), row.isObjectReference, binding), row.binds) << row.name << " " << row.isObjectReference;
        EXPECT_EQ(binding.attribute, row.binds ? 0u : 0xDEADBEEFu) << row.name;
    }
}

TEST_F(SpriteRendererAnimationBindingTest, TheBoundValueIsTheRendererSpriteAndFloatsDoNothing)
{
    RegisterSpriteRendererAnimationBinding();
    PropertyBinder& binder = *GetSpriteRendererAnimationBinding();
    SpriteRenderer& renderer = MakeRenderer();
    Sprite& first = MakeSprite();
    Sprite& second = MakeSprite();
    GenericBinding binding;
    ASSERT_TRUE(binder.GenerateBinding(String("m_Sprite"), true, binding));
    BoundProperty bound;
    EXPECT_EQ(binder.BindValue(renderer, binding, bound), &Sprite::s_TypeRecord);
    // The test plays the module's part and fills in the target, binder and kind before it reads or
    // writes the value.
    bound.target = &renderer;
    bound.binder = &binder;
    bound.kind = kBoundPropertySpriteRenderer;
    // The order covers a first sprite, a replacement, a clearing by ID 0 and an assignment to a
    // renderer that was cleared.
    for (const InstanceID id : {first.GetInstanceID(), second.GetInstanceID(), InstanceID(0), first.GetInstanceID()})
    {
        binder.SetPPtrValue(bound, id);
        EXPECT_EQ(renderer.GetSprite(), id);
        // The cached pointer has to follow the ID at once, with no awake in between.
        EXPECT_EQ(renderer.GetCachedSprite(), id == 0 ? nullptr : static_cast<Sprite*>(id == first.GetInstanceID() ? &first : &second));
        EXPECT_EQ(binder.GetPPtrValue(bound), id);
    }
    binder.SetFloatValue(bound, 7.0f);
    EXPECT_EQ(binder.GetFloatValue(bound), 0.0f);
    EXPECT_EQ(renderer.GetSprite(), first.GetInstanceID()) << "a float write changes nothing";
    EXPECT_TRUE(binder.SerializedPathToAttribute(renderer, String("m_Sprite")).empty());
    EXPECT_TRUE(binder.BoundPropertyToSerializedPath(bound).empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
