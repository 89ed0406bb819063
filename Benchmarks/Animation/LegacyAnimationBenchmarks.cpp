// The legacy animation path against plain forms of the same work (the suite prints the ratio of
// each pair): one update of 10,000 looping states without events against a loop computing the
// same unwrapped and wrapped times, and binding 2,000 curve keys on a hierarchy (numbering them
// in the key map, then resolving each to its transform) against inserting the same keys into a
// std::unordered_map; and 1,000 Animation components of 60 curves each, updated and sampled,
// against a loop evaluating the same curves and writing the same transforms.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Legacy/AnimationState.h"
#include "Modules/Animation/Legacy/CurveKeyMap.h"
#include "Modules/Animation/Legacy/LegacyCurveBinding.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Pairs each engine routine of the legacy animation path with a hand-written peer loop and
// registers both under names that differ only after the slash. States, hierarchies and clips are
// built before the timed loop, so an iteration holds just the update, numbering or binding work.
// The state and component benchmarks advance a clock by one sixtieth of a second per iteration and
// hand the absolute time to the update, while the key benchmarks rebuild their map in each
// iteration. Rates are reported per state, key or component, not per iteration.
constexpr int kStates = 10000;
constexpr int kKeys = 2000;
constexpr double kFrame = 1.0 / 60.0;

// Builds a legacy clip whose single float curve has keys at 0 and 2 seconds. UpdateStatesPeer
// hard-codes the same range as start and end, so a change to these key times has to be made there
// too.
AnimationClip* MakeLoopClip()
{
    AnimationClip* clip = static_cast<AnimationClip*>(ProduceObjectOfClass<AnimationClip>(kMemBaseObject, CreationMode::kRegister));
    clip->SetLegacy(true);
    FloatCurve& curve = AppendClipCurve(clip->GetFloatCurves());
    curve.curve.ResizeKeys(2);
    curve.curve.GetKey(0).time = 0.0f;
    curve.curve.GetKey(1).time = 2.0f;
    // The key times were written straight through GetKey, so the clip's range has to be
    // invalidated after the last of them.
    clip->InvalidateRange();
    return clip;
}

void UpdateStatesPeer(benchmark::State& state)
{
    // What an update of a looping state computes: the unwrapped time in double, the wrapped time
    // stepped in float and wrapped in double when it leaves the range.
    struct Plain
    {
        // The unwrapped time stays in double because it grows with every frame; the wrapped time
        // stays inside the two-second range, where float is enough.
        double time;
        double last;
        float wrapped;
        float speed;
    };
    std::vector<Plain> plain(kStates);
    // The wrapped times start at 0.00 to 1.99 in steps of 0.01, 50 states to each step, all below
    // the 2 second end. UpdateStates passes the same values to SetTime.
    for (int i = 0; i < kStates; ++i)
        plain[size_t(i)] = Plain{0.0, 0.0, float(i % 200) * 0.01f, 1.0f};
    const float start = 0.0f;
    const float end = 2.0f;
    double now = 0.0;
    for (auto _ : state)
    {
        now += kFrame;
        for (Plain& p : plain)
        {
            // Both clock values are subtracted in double and only the small difference is
            // narrowed; narrowing them first would lose more of the frame step the longer the run
            // lasts.
            const float dt = float(now - p.last);
            p.last = now;
            const float delta = p.speed * dt;
            p.time += delta;
            float wrapped = p.wrapped + delta;
            if (wrapped >= end || wrapped < start)
            {
                const double offset = p.time - start;
                // Taking off whole periods by floor handles any number of loops at once: an offset
                // of 4.5 gives floor(2.25) = 2 periods and leaves 0.5. Floor also serves times
                // below the start, where -0.5 gives -1 period and wraps to 1.5.
                wrapped = float(offset - std::floor(offset / (end - start)) * (end - start) + start);
            }
            p.wrapped = wrapped;
        }
        // Handing out the pointer and clobbering memory makes the compiler treat the stored times
        // as read, so the loop's writes cannot be dropped.
        benchmark::DoNotOptimize(plain.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kStates);
}

void UpdateStates(benchmark::State& state)
{
    // The clip is made outside the inner block and destroyed after it, so the states initialised
    // with its pointer are gone before the clip is.
    AnimationClip* clip = MakeLoopClip();
    {
        // One array, as a component keeps its states together.
        std::unique_ptr<AnimationState[]> states(new AnimationState[kStates]);
        for (int i = 0; i < kStates; ++i)
        {
            states[i].Init(String("Loop"), clip, kClipWrapLoop, false, 0.0);
            states[i].SetTime(float(i % 200) * 0.01f);
            // The enabled flag is added to whatever flags Init left, rather than replacing them.
            states[i].SetFlags(AnimationStateFlags(states[i].GetFlags() | kAnimationStateEnabled));
        }
        double now = 0.0;
        for (auto _ : state)
        {
            now += kFrame;
            // Passing each call's result to DoNotOptimize keeps it in use. The states receive the
            // absolute time and not a step, just as the peer works out its own dt from the last
            // time.
            for (int i = 0; i < kStates; ++i)
                benchmark::DoNotOptimize(states[i].UpdateAnimation(nullptr, now));
            benchmark::ClobberMemory();
        }
    }
    Object::DestroyAndFree(clip);
    state.SetItemsProcessed(int64_t(state.iterations()) * kStates);
}

// 500 children of a root, each animated in its four transform properties: 2,000 keys.
struct KeyRig
{
    // Children are created and named in a first pass and the keys are built in a second. The order
    // matters, because the keys hold c_str() pointers into names, and a vector that grows may move
    // its strings and leave earlier pointers dangling.
    KeyRig()
    {
        root = CreateGameObject("Root", "Transform", nullptr)->QueryTransform();
        static const char* const kAttributes[] = {"m_LocalPosition", "m_LocalRotation", "m_LocalScale", "m_LocalEuler"};
        char name[32];
        for (int i = 0; i < kKeys / 4; ++i)
        {
            std::snprintf(name, sizeof(name), "N%d", i);
            names.emplace_back(name);
            Transform* child = CreateGameObject(name, "Transform", nullptr)->QueryTransform();
            child->SetParent(root, kSetParentKeepLocalPose);
        }
        for (int i = 0; i < kKeys; ++i)
        {
            // Four consecutive keys share one child: key 7 has path "N1" (7 / 4) and attribute
            // "m_LocalEuler" (7 % 4 = 3). No two keys are equal, so every insertion into a fresh
            // map adds an entry.
            CurveBindingKey key{names[size_t(i / 4)].c_str(), Transform::GetStaticTypeRecord(), kAttributes[i % 4], nullptr, 0};
            // The hash is computed once the other fields are filled in, since it is derived from
            // the key itself. KeyHash later returns this stored value unchanged.
            key.hash = CurveBindingKey::ComputeHash(key);
            keys.push_back(key);
        }
    }
    ~KeyRig() { DestroyGameObjectHierarchy(root->GetGameObject()); }

    Transform* root = nullptr;
    // Owns the path text the keys point to, so it must not change while keys is in use.
    std::vector<std::string> names;
    std::vector<CurveBindingKey> keys;
};

// Returns the hash stored in the key, so the peer's map does not pay for hashing the strings
// inside the timed loop.
struct KeyHash
{
    size_t operator()(const CurveBindingKey& key) const { return key.hash; }
};
struct KeyEqual
{
    bool operator()(const CurveBindingKey& a, const CurveBindingKey& b) const { return CurveBindingKey::Equal(a, b); }
};

void BindKeysPeer(benchmark::State& state)
{
    KeyRig rig;
    for (auto _ : state)
    {
        // A new map per iteration makes each emplace a first insertion. Reserving 2,048 entries
        // for 2,000 keys avoids rehashing on the way.
        std::unordered_map<CurveBindingKey, int32_t, KeyHash, KeyEqual> map;
        map.reserve(2048);
        // The size is read before the insertion takes place, so keys are numbered from 0 in order
        // and the last one gets 1999.
        for (const CurveBindingKey& key : rig.keys)
            map.emplace(key, int32_t(map.size()));
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kKeys);
}

void BindKeys(benchmark::State& state)
{
    KeyRig rig;
    // Both output arrays are declared outside the loop, so their construction is not timed.
    dynamic_array<LegacyBoundProperty> bound(kMemAnimation);
    dynamic_array<Transform*> animated(kMemAnimation);
    for (auto _ : state)
    {
        CurveKeyMap map;
        map.Reserve();
        for (const CurveBindingKey& key : rig.keys)
            map.FindOrInsert(key);
        // Binding takes the filled map, so the numbering loop has to run first. This step has no
        // counterpart in BindKeysPeer, which stops after the insertions.
        BindLegacyCurves(GetBindingTypeTreeCache(), map, *rig.root, bound, animated);
        benchmark::DoNotOptimize(animated.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kKeys);
}

// The map alone, to say where the binding's time goes.
void NumberKeys(benchmark::State& state)
{
    KeyRig rig;
    for (auto _ : state)
    {
        CurveKeyMap map;
        map.Reserve();
        for (const CurveBindingKey& key : rig.keys)
            benchmark::DoNotOptimize(map.FindOrInsert(key));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kKeys);
}
constexpr int kComponents = 1000;
constexpr int kBonesPerComponent = 20;

// One looping clip of 60 curves: position, rotation and scale of 20 children "B0".."B19",
// three keys each, played by 1,000 components whose roots each have those children.
struct ComponentRig
{
    // Builds the clip completely before the first component takes it, then gives each root
    // children named like the curve paths, "B0" to "B19", so that one clip fits all the
    // hierarchies.
    ComponentRig()
    {
        clip = static_cast<AnimationClip*>(ProduceObjectOfClass<AnimationClip>(kMemBaseObject, CreationMode::kRegister));
        Object::AssignNewInstanceID(clip);
        clip->SetLegacy(true);
        clip->SetName("Loop");
        clip->SetWrapMode(kClipWrapLoop);
        char name[16];
        for (int b = 0; b < kBonesPerComponent; ++b)
        {
            std::snprintf(name, sizeof(name), "B%d", b);
            // Position and scale curves live in separate lists, so both can be appended first and
            // filled by one loop without the second append moving the first curve. Bone 2 gets (3,
            // 1.1, 0.5) at its key 1.
            for (Vector3Curve* curve : {&AppendClipCurve(clip->GetPositionCurves()), &AppendClipCurve(clip->GetScaleCurves())})
            {
                curve->path = name;
                curve->curve.ResizeKeys(3);
                for (int k = 0; k < 3; ++k)
                    curve->curve.GetKey(k) = KeyframeTpl<Vector3f>(float(k), Vector3f(float(b + k), 1.0f + 0.1f * float(k), 0.5f));
                // Equal slopes on both sides let the curve pass through the middle key without a
                // kink.
                curve->curve.GetKey(1).inSlope = curve->curve.GetKey(1).outSlope = Vector3f(0.5f, 0.25f, 0.0f);
                curve->curve.InvalidateCache();
            }
            QuaternionCurve& rotation = AppendClipCurve(clip->GetRotationCurves());
            rotation.path = name;
            rotation.curve.ResizeKeys(3);
            for (int k = 0; k < 3; ++k)
            {
                // The sine and cosine of one angle always give a unit quaternion, here a turn
                // about y by twice that angle: bone 0 at key 1 has 0.3 and turns by 0.6 radians.
                const float angle = 0.3f * float(k + b);
                rotation.curve.GetKey(k) = KeyframeTpl<Quaternionf>(float(k), Quaternionf(0.0f, std::sin(angle), 0.0f, std::cos(angle)));
            }
            rotation.curve.InvalidateCache();
        }
        clip->InvalidateRange();
        for (int c = 0; c < kComponents; ++c)
        {
            GameObject* root = CreateGameObject("Root", "Transform", "Animation", nullptr);
            roots.push_back(root);
            Animation* animation = root->QueryComponent<Animation>();
            animation->GetClipList().push_back(PPtr<AnimationClip>(clip));
            for (int b = 0; b < kBonesPerComponent; ++b)
            {
                std::snprintf(name, sizeof(name), "B%d", b);
                Transform* bone = CreateGameObject(name, "Transform", nullptr)->QueryTransform();
                bone->SetParent(root->QueryTransform(), kSetParentKeepLocalPose);
                // Bones are stored component by component, 20 at a time, so component 3 starts at
                // index 60. UpdateComponentsPeer relies on this order.
                bones.push_back(bone);
            }
            // Play is given a name, not a clip, so the clip named "Loop" is put in the component's
            // list beforehand.
            animation->Play(String("Loop"), kLegacyPlaySameLayer);
            components.push_back(animation);
        }
    }
    // The roots go first because their components still refer to the clip; it is deleted once none
    // of them is left.
    ~ComponentRig()
    {
        for (GameObject* root : roots)
            DestroyGameObjectHierarchy(*root);
        Object::Delete(clip);
    }

    AnimationClip* clip = nullptr;
    std::vector<GameObject*> roots;
    std::vector<Transform*> bones;
    std::vector<Animation*> components;
};

void UpdateComponentsPeer(benchmark::State& state)
{
    ComponentRig rig;
    double now = 0.0;
    for (auto _ : state)
    {
        now += kFrame;
        // The clip spans 0 to 2 seconds, so the remainder by 2 is its looped time: a clock of 2.5
        // samples at 0.5.
        const float t = float(std::fmod(now, 2.0));
        for (int c = 0; c < kComponents; ++c)
        {
            Transform* const* bones = &rig.bones[size_t(c * kBonesPerComponent)];
            for (int b = 0; b < kBonesPerComponent; ++b)
            {
                // The caches are new for each bone, so an evaluation cannot reuse a curve segment
                // found for an earlier frame or component.
                AnimationCurveVector3::Cache positionCache;
                AnimationCurveVector3::Cache scaleCache;
                AnimationCurveQuaternion::Cache rotationCache;
                bones[b]->SetLocalPositionForSystem(rig.clip->GetPositionCurves()[size_t(b)].curve.EvaluateClamp(t, &positionCache), 0);
                // Interpolating quaternion components does not keep unit length, so the result is
                // normalised before it is written.
                bones[b]->SetLocalRotationForSystem(Normalize(rig.clip->GetRotationCurves()[size_t(b)].curve.EvaluateClamp(t, &rotationCache)), 0);
                bones[b]->SetLocalScaleForSystem(rig.clip->GetScaleCurves()[size_t(b)].curve.EvaluateClamp(t, &scaleCache), 0);
            }
            // Changes are queued once per root, after all 60 values of its bones are written.
            rig.roots[size_t(c)]->QueryTransform()->QueueChangeDispatch();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kComponents);
}

void UpdateComponents(benchmark::State& state)
{
    ComponentRig rig;
    // The clock continues from the time the first component's state was last updated, so the first
    // timed update is one frame long and not a jump from zero.
    double now = rig.components[0]->GetStates()[0]->GetLastUpdateTime();
    for (auto _ : state)
    {
        now += kFrame;
        for (Animation* animation : rig.components)
            animation->UpdateAnimation(now);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kComponents);
}
} // namespace

BENCHMARK(UpdateStatesPeer)->Name("LegacyStateUpdate10000/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(UpdateStates)->Name("LegacyStateUpdate10000/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BindKeysPeer)->Name("LegacyCurveBind2000/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BindKeys)->Name("LegacyCurveBind2000/Morix")->Unit(benchmark::kMicrosecond);
// BindKeysPeer is registered a second time so that numbering alone has its own pair; the peer's
// work is the same in both.
BENCHMARK(BindKeysPeer)->Name("LegacyCurveKeyMap2000/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(NumberKeys)->Name("LegacyCurveKeyMap2000/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(UpdateComponentsPeer)->Name("LegacyComponentUpdate1000x60/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(UpdateComponents)->Name("LegacyComponentUpdate1000x60/Morix")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
