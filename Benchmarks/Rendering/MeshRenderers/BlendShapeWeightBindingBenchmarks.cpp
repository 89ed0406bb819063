// Ten thousand blend-shape weight writes on one skinned renderer whose mesh has 100 channels:
// through the weight binder as the animation module makes them (a virtual call on the binder with
// the bound property, which finds the renderer and the channel index in it) and, as the peer,
// SkinnedMeshRenderer::SetBlendShapeWeight called directly with the index (the suite prints the
// ratio of the pair).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "Foundation/Hashing/CRC32.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/MeshRenderers/BlendShapeWeightBinding.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
constexpr int kChannels = 100;
// With 100 channels, 10000 writes make 100 full passes over the channels in each benchmark
// iteration.
constexpr int kWrites = 10000;

struct WeightRig
{
    WeightRig()
    {
        // Static storage lets the lambda below, which captures nothing, still write to this
        // pointer.
        static morix::PropertyBinder* s_Registered = nullptr;
        // The initialiser above runs only once per process, so a later rig must clear the pointer
        // itself or it could keep the binder found by an earlier one.
        s_Registered = nullptr;
        // A binder the process registered already is the one to use (and to leave).
        ownsBinder = morix::GetBlendShapeWeightBinding() == nullptr;
        s_Record.RegisterBindingInterface = [](const morix::TypeRecord&, morix::BoundPropertyKind kind, morix::PropertyBinder& binder) {
            if (kind == morix::kBoundPropertySkinnedMeshRenderer)
                s_Registered = &binder;
        };
        // The rig's own record stands in only while the registration call runs, so a binder
        // announced there reaches the lambda. The previous interface, which may be null, is put
        // back straight after.
        const morix::AnimationModuleInterface* previous = morix::GetAnimationInterface();
        morix::SetAnimationInterface(&s_Record);
        morix::RegisterBlendShapeWeightBinding();
        morix::SetAnimationInterface(previous);
        binder = ownsBinder ? s_Registered : morix::GetBlendShapeWeightBinding();

        mesh = static_cast<morix::Mesh*>(morix::ProduceObject(&morix::Mesh::s_TypeRecord, &morix::Mesh::s_TypeRecord, 0, morix::kMemBaseObject,
                                                              morix::CreationMode::kRegister));
        morix::BlendShapeData shapes;
        char name[32];
        for (int i = 0; i < kChannels; ++i)
        {
            std::snprintf(name, sizeof(name), "Shape%d", i);
            morix::MeshBlendShapeChannel channel;
            channel.name.Assign(name, morix::kMemDefault);
            channel.nameHash = morix::ComputeCrc32(name, std::strlen(name));
            // The position in this list is the channel index: Shape0 lands at 0 and Shape99 at 99,
            // the same indices the direct row passes to the renderer.
            shapes.channels.push_back(channel);
        }
        mesh->SetBlendShapeData(shapes);
        morix::GameObject* face = morix::CreateGameObject("Face", "Transform", "SkinnedMeshRenderer", nullptr);
        renderer = face->QueryComponent<morix::SkinnedMeshRenderer>();
        renderer->SetMesh(mesh);
        // Mesh and renderer are already set up here, so the direct row can still run without a
        // binder. The binder row sees an empty list and reports an error.
        if (binder == nullptr)
            return;
        for (int i = 0; i < kChannels; ++i)
        {
            // The curve name is the channel name behind a "blendShape." prefix, so i = 7 gives
            // "blendShape.Shape7". The longest, for i = 99, takes 18 characters plus the
            // terminator and fits the 32-byte buffer.
            std::snprintf(name, sizeof(name), "blendShape.Shape%d", i);
            morix::GenericBinding binding;
            morix::BoundProperty property;
            property.kind = morix::kBoundPropertySkinnedMeshRenderer;
            property.binder = binder;
            property.target = renderer;
            // A property is kept only when both the lookup by name and the binding to this
            // renderer succeed. One failure leaves the list short of kChannels, which the binder
            // row checks before timing.
            if (binder->GenerateBinding(morix::String(name), false, binding) && binder->BindValue(*renderer, binding, property) != nullptr)
                bound.push_back(property);
        }
    }

    ~WeightRig()
    {
        // The renderer goes with its game object, before the mesh it was given; the mesh was
        // produced separately and needs its own destroy call.
        morix::DestroyObjectImmediate(renderer != nullptr ? renderer->GetGameObjectPtr() : nullptr);
        morix::DestroyObjectImmediate(mesh);
        // The binder this rig registered went to its record only: it goes the same way.
        if (!ownsBinder)
            return;
        const morix::AnimationModuleInterface* previous = morix::GetAnimationInterface();
        morix::SetAnimationInterface(&s_Record);
        morix::UnregisterBlendShapeWeightBinding();
        morix::SetAnimationInterface(previous);
    }
    // A copy would destroy the same game object and mesh a second time.
    WeightRig(const WeightRig&) = delete;
    WeightRig& operator=(const WeightRig&) = delete;

    // Static, so the record outlives the constructor and the destructor can install the same one
    // to unregister.
    static inline morix::AnimationModuleInterface s_Record;
    bool ownsBinder = false;
    morix::PropertyBinder* binder = nullptr;
    morix::Mesh* mesh = nullptr;
    morix::SkinnedMeshRenderer* renderer = nullptr;
    std::vector<morix::BoundProperty> bound;
};

WeightRig& Rig() { return morix::bench::RowFixture<WeightRig>(); }

void SetWeightsThroughBinder(benchmark::State& state)
{
    WeightRig& rig = Rig();
    // A full list also guarantees that entry i belongs to channel i, since each channel adds at
    // most one entry, in order.
    if (rig.bound.size() != size_t(kChannels))
    {
        state.SkipWithError(rig.binder == nullptr ? "no binder was registered" : "the curves did not bind");
        return;
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kWrites; ++i)
        {
            const morix::BoundProperty& property = rig.bound[size_t(i % kChannels)];
            // Write 1234 goes to channel 34 with the value 12.34. The next write to that channel
            // passes 13.34, so a channel is not handed the same value twice running.
            property.binder->SetFloatValue(property, float(i) * 0.01f);
        }
        // Makes the compiler treat memory as read and changed here, so the stores of an iteration
        // cannot be dropped as unused.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWrites);
}

void SetWeightsDirectlyPeer(benchmark::State& state)
{
    WeightRig& rig = Rig();
    morix::SkinnedMeshRenderer* renderer = rig.renderer;
    // Hides where the pointer came from, so the compiler cannot specialise the loop on what it
    // knows of the renderer.
    benchmark::DoNotOptimize(renderer);
    for (auto _ : state)
    {
        // Channel order and values match the binder row, so the two differ only in the path each
        // write takes.
        for (int i = 0; i < kWrites; ++i)
            renderer->SetBlendShapeWeight(uint32_t(i % kChannels), float(i) * 0.01f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWrites);
}
} // namespace

BENCHMARK(SetWeightsDirectlyPeer)->Name("BlendShapeWeightBinderSet10000/Peer");
BENCHMARK(SetWeightsThroughBinder)->Name("BlendShapeWeightBinderSet10000/Morix");
} // namespace MORIX_BENCHMARK_LOCAL
