// Lines and trails and the renderer bindings they came with, each engine path beside a peer
// doing the same work (the suite prints the ratio of every pair):
// - ten thousand animated width writes on a line whose record nobody shares (the copy-on-write
//   setter: the count test and the call) against plain float stores into a record;
// - ten thousand writes of one colour component through the material-property binder (the
//   renderer's block, the store's component setter, the block's hash) against the store's
//   component setter alone.
// Every row puts back what it changed: the objects it made are destroyed and the binders it
// registered withdrawn before it returns.

#include <benchmark/benchmark.h>

#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/Lines/LineParameters.h"
#include "Runtime/Rendering/Lines/LineRenderer.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Renderers/RendererAnimationBindings.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
constexpr int kWrites = 10000;

void SetUnsharedLineWidth(benchmark::State& state)
{
    morix::GameObject* object = morix::CreateGameObject("Line", "Transform", "LineRenderer", nullptr);
    morix::LineRenderer* line = object->QueryComponent<morix::LineRenderer>();
    for (auto _ : state)
    {
        for (int i = 0; i < kWrites; ++i)
            morix::LineRenderer::SetWidthMultiplierProperty(*line, float(i) * 0.01f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWrites);
    morix::DestroyObjectImmediate(object);
}

void StoreWidthPeer(benchmark::State& state)
{
    morix::LineParameters* record = morix::LineParameters::Create(morix::kMemRenderer);
    benchmark::DoNotOptimize(record);
    for (auto _ : state)
    {
        for (int i = 0; i < kWrites; ++i)
        {
            record->widthMultiplier = float(i) * 0.01f;
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWrites);
    record->Release();
}

// The material-property binder made for the row with a stand-in module that keeps it, and taken
// away again when the row ends.
struct PropertyBinderRig
{
    PropertyBinderRig()
    {
        static morix::PropertyBinder* s_Registered = nullptr;
        static morix::AnimationModuleInterface s_Record;
        s_Registered = nullptr;
        s_Record.RegisterBindingInterface = [](const morix::TypeRecord&, morix::BoundPropertyKind kind, morix::PropertyBinder& binder) {
            if (kind == morix::kBoundPropertyRendererSecond)
                s_Registered = &binder;
        };
        s_Record.UnregisterBindingInterface = [](const morix::TypeRecord&, morix::BoundPropertyKind, morix::PropertyBinder&) {};
        previous = morix::GetAnimationInterface();
        registeredHere = morix::GetRendererMaterialPropertyBinding() == nullptr;
        morix::SetAnimationInterface(&s_Record);
        morix::RegisterRendererMaterialBindings();
        binder = registeredHere ? s_Registered : morix::GetRendererMaterialPropertyBinding();
        object = morix::CreateGameObject("Tinted", "Transform", "MeshRenderer", nullptr);
        renderer = object->QueryComponent<morix::Renderer>();
        if (binder == nullptr)
            return;
        morix::GenericBinding binding;
        bound.kind = morix::kBoundPropertyRendererSecond;
        bound.binder = binder;
        bound.target = renderer;
        bindable = binder->GenerateBinding(morix::String("material._Color.r"), false, binding) &&
                   binder->BindValue(*renderer, binding, bound) != nullptr;
    }
    ~PropertyBinderRig()
    {
        morix::DestroyObjectImmediate(object);
        if (registeredHere)
            morix::UnregisterRendererMaterialBindings();
        morix::SetAnimationInterface(previous);
    }

    const morix::AnimationModuleInterface* previous = nullptr;
    bool registeredHere = false;
    morix::PropertyBinder* binder = nullptr;
    morix::GameObject* object = nullptr;
    morix::Renderer* renderer = nullptr;
    morix::BoundProperty bound;
    bool bindable = false;
};

void SetColorComponentThroughBinder(benchmark::State& state)
{
    PropertyBinderRig rig;
    if (!rig.bindable)
    {
        state.SkipWithError("the colour curve did not bind");
        return;
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kWrites; ++i)
            rig.bound.binder->SetFloatValue(rig.bound, float(i) * 1e-4f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWrites);
}

void SetVectorComponentPeer(benchmark::State& state)
{
    morix::ShaderPropertyStore store(morix::kMemTempAlloc);
    const int32_t color = morix::ShaderPropertyNameToID("_Color");
    const morix::Vector4f missing(0.0f, 0.0f, 0.0f, 0.0f);
    for (auto _ : state)
    {
        for (int i = 0; i < kWrites; ++i)
            store.SetVectorComponent(color, 0, missing, morix::kShaderPropertyFlagColor, float(i) * 1e-4f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWrites);
}
} // namespace

BENCHMARK(StoreWidthPeer)->Name("LineWidthSetUnshared10000/Peer");
BENCHMARK(SetUnsharedLineWidth)->Name("LineWidthSetUnshared10000/Morix");
BENCHMARK(SetVectorComponentPeer)->Name("MaterialPropertyColorSet10000/Peer");
BENCHMARK(SetColorComponentThroughBinder)->Name("MaterialPropertyColorSet10000/Morix");
} // namespace MORIX_BENCHMARK_LOCAL
