// A sprite renderer's sprite swapped by an Animator's clip, as sprite animations are made: one
// object-reference curve on "m_Sprite" (bound through the sprite renderer's binder, kind 23)
// whose values index the clip's three sprites, stepped frame by frame through the director's
// phase slots over 30 frames. Each frame shows the sprite whose second of the clip it falls in.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include <vector>

#include "Runtime/Objects/Managers/PropertyBinder.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/Rendering/Sprites/SpriteRenderer.h"
#include "Runtime/Rendering/Sprites/SpriteRendererAnimationBinding.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/PropertyBinding/AnimationBindingManager.h"
#include "Modules/Animation/Tests/Fixtures/AnimatorTestController.h"
#include "Modules/Animation/Tests/Fixtures/BindingClips.h"
#include "Modules/Animation/Tests/Fixtures/BindingHierarchies.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr int32_t kSpriteRendererClassID = 212;
constexpr float kSampleRate = 20.0f;
constexpr uint32_t kSampleCount = 61;

float s_Delta = 0.1f;
const DirectorFrameServices kServices = {
    [] { return s_Delta; }, [] { return 0.02f; }, [] { return s_Delta; }, [] { return 1.0f; },
    [] { return true; },    [] { return true; },  [] { return true; },
};

// Three seconds at 20 samples a second of one dense curve on the root's sprite renderer: the
// reference index 0 over the first second, 1 over the second, 2 over the third.
AnimationClip* MakeSpriteSwapClip(const std::vector<InstanceID>& sprites, std::vector<float>& samples)
{
    test::ClipRecipe recipe;
    recipe.dense = 1;
    recipe.bindings = {test::Bind(0, 0, kSpriteRendererClassID, 0, uint8_t(kBoundPropertySpriteRenderer), 1)};
    recipe.references = sprites;
    AnimationClip* clip = test::MakeBindingClip(recipe);
    auto* muscle = const_cast<ClipMuscleConstant*>(clip->GetMuscleClip());
    DenseClip& dense = muscle->m_Clip.Get()->m_DenseClip;
    samples.clear();
    for (uint32_t s = 0; s < kSampleCount; ++s)
        samples.push_back(float(s < 20 ? 0 : s < 40 ? 1 : 2));
    dense.m_FrameCount = int32_t(kSampleCount);
    dense.m_SampleRate = kSampleRate;
    dense.m_BeginTime = 0.0f;
    auto* storage = static_cast<float*>(clip->GetBlockAllocator().Allocate(samples.size() * sizeof(float), 4));
    std::memcpy(storage, samples.data(), samples.size() * sizeof(float));
    dense.m_SampleArray.Assign(storage, uint32_t(samples.size()));
    muscle->m_StartTime = 0.0f;
    muscle->m_StopTime = 3.0f;
    muscle->m_LoopTime = false;
    return clip;
}

// The animation module's record as far as the sprite renderer's binder meets it, while the
// program runs without the module's start: registrations go to the binding manager, as the
// module's own record sends them.
class BinderForwardingRecord
{
public:
    BinderForwardingRecord()
    {
        m_Record.RegisterBindingInterface = [](const TypeRecord& type, BoundPropertyKind kind, PropertyBinder& binder) {
            GetAnimationBindingManager()->RegisterPropertyBinder(type, kind, binder);
        };
        m_Record.UnregisterBindingInterface = [](const TypeRecord& type, BoundPropertyKind kind, PropertyBinder& binder) {
            GetAnimationBindingManager()->UnregisterPropertyBinder(type, kind, binder);
        };
        SetAnimationInterface(&m_Record);
        RegisterSpriteRendererAnimationBinding();
    }
    ~BinderForwardingRecord()
    {
        UnregisterSpriteRendererAnimationBinding();
        SetAnimationInterface(nullptr);
    }
    BinderForwardingRecord(const BinderForwardingRecord&) = delete;
    BinderForwardingRecord& operator=(const BinderForwardingRecord&) = delete;

private:
    AnimationModuleInterface m_Record;
};

TEST(AnimatorSpriteSwap, AClipSwapsThreeSpritesOverThirtyFrames)
{
    ASSERT_NE(GetAnimationBindingManager(), nullptr);
    std::optional<BinderForwardingRecord> record;
    if (GetAnimationInterface() == nullptr && GetSpriteRendererAnimationBinding() == nullptr)
        record.emplace();
    ASSERT_NE(GetAnimationBindingManager()->GetBinder(kBoundPropertySpriteRenderer), nullptr);
    s_Delta = 0.1f;
    SetDirectorFrameServices(&kServices);
    std::vector<Sprite*> sprites;
    std::vector<InstanceID> ids;
    for (int i = 0; i < 3; ++i)
    {
        sprites.push_back(test::ProduceForTest<Sprite>());
        sprites.back()->AwakeFromLoad(kAwakeModeLoadedFromFile);
        ids.push_back(sprites.back()->GetInstanceID());
    }
    std::vector<float> samples;
    AnimationClip* clip = MakeSpriteSwapClip(ids, samples);
    AnimatorController* controller = test::MakeTwoStateController(clip, clip);
    {
        test::SceneTree tree("Root");
        auto* renderer = static_cast<SpriteRenderer*>(AddComponentByName(tree.Root().GetGameObject(), "SpriteRenderer"));
        ASSERT_NE(renderer, nullptr);
        auto* animator = static_cast<Animator*>(AddComponentByName(tree.Root().GetGameObject(), "Animator"));
        ASSERT_NE(animator, nullptr);
        animator->SetRuntimeAnimatorController(controller);
        ASSERT_TRUE(animator->IsInitialized());

        // A first step of 0.025 s, then 0.1 s a frame: the clip is read at 0.025 + 0.1 k, never
        // inside the two sample steps where the index changes.
        DirectorManager& director = *GetDirectorManager();
        std::vector<InstanceID> seen;
        for (int frame = 0; frame < 30; ++frame)
        {
            s_Delta = frame == 0 ? 0.025f : 0.1f;
            director.BeginFrame();
            director.RunPhaseSlot(3);
            director.RunPhaseSlot(4);
            seen.push_back(renderer->GetSprite());
        }
        std::vector<InstanceID> expected;
        for (int frame = 0; frame < 30; ++frame)
        {
            const double time = 0.025 + 0.1 * frame;
            expected.push_back(ids[size_t(time < 1.0 ? 0 : time < 2.0 ? 1 : 2)]);
        }
        EXPECT_EQ(seen, expected);
    }
    GetDirectorManager()->ProcessPendingCommands();
    Object::Delete(controller);
    Object::Delete(clip);
    for (Sprite* sprite : sprites)
        Object::Delete(sprite);
    SetDirectorFrameServices(nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
