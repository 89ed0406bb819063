// The scripting runtime's hot paths beside the raw runtime calls they wrap: an empty managed
// call, managed strings turned into engine strings, and the wrapper of a bound engine object
// beside the runtime's read of its handle. The class-to-type lookup over 1,000 classes is
// timed beside std::unordered_map. The binding registration and the engine managed class
// table's build are timed alone (6,000 raw registrations beside the first for scale; no
// ratio: not the same work). The runtime boots on first use from the benchmarks' own data
// folder, with a scripting manager that loads the engine's assemblies. The engine's calls
// from scripts (Quaternion.Slerp, Vector3.RotateTowards, Transform.position read and written,
// GetComponent<Transform> through its fast path, Component.transform) run a million times in a
// C# loop: the math calls beside the same math written in C#, the others beside the same loop
// over an empty internal call; the empty internal call's loop and the math calls' native work
// alone for scale (no ratio). Material.SetFloat on a built material runs beside an empty internal
// call with its arguments (the native set alone for scale), and Shader.PropertyToID of a known
// name beside the native FastPropertyName::SetName of it.

#include <benchmark/benchmark.h>

#include <sys/mman.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Rotations.h"
#include "Foundation/Math/VectorOperations.h"
#include "Foundation/Startup/BootConfig.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/GameObjects/GameObjectQueries.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/MonoModule.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeLoader.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Modules/Physics2D/Bindings/Physics2DOldStyleBindings.h"
#include "Modules/Physics2D/Bodies/BoxCollider2D.h"
#include "Modules/Physics2D/Bodies/QueryFilter2D.h"
#include "Modules/Physics2D/Physics2DModule.h"
#include "Modules/Physics2D/Queries/PhysicsQuery2D.h"
#include "Modules/Physics2D/World/Physics2DWorld.h"
#include "Tools/TestSupport/ScriptingManagerSetup.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace
{
using namespace morix;

void NoInternalCall() {}
void NoMaterialFloatCall(MonoObject*, int32_t, float) {}
float NoCameraFloatCall(MonoObject*) { return 0.0f; }

struct BenchmarkRuntime
{
    bool started = false;
    MonoClass* calls = nullptr;
    MonoManager* manager = nullptr;
};

// The player's scripting manager: the engine's two assemblies, the physics module's (its scene
// queries), the animation module's (its state-machine behaviours), the 2D physics module's, the
// legacy particles module's, the particle system module's and the benchmarks' calls.
MonoManager* LoadScriptingManager()
{
    return test::LoadScriptingManager({{0, "MorixEngine.dll"},
                                       {1, "MorixEngine.CoreModule.dll"},
                                       {6, "MorixEngine.PhysicsModule.dll"},
                                       {7, "MorixEngine.AnimationModule.dll"},
                                       {9, "MorixEngine.AudioModule.dll"},
                                       {12, "MorixEngine.Physics2DModule.dll"},
                                       {28, "MorixEngine.ParticlesLegacyModule.dll"},
                                       {32, "MorixEngine.ParticleSystemModule.dll"},
                                       {48, "Morix.Benchmarks.dll", kUserAssemblyType}},
                                      kAwakeModeLoadedFromFile);
}

// Whether a row has started the runtime (read after each row, which must not start it).
bool s_RuntimeStarted = false;

// The player's start-up of the runtime, once.
const BenchmarkRuntime& GetRuntime()
{
    static BenchmarkRuntime runtime = [] {
        BenchmarkRuntime booted;
        const std::string data = MORIX_BENCHMARK_DATA_FOLDER;
        SetApplicationPath(String(std::filesystem::read_symlink("/proc/self/exe").c_str()));
        LocalFileSystem::SetDataFolder(data.c_str());
        SetCurrentDirectory(String(data.c_str()));
        GetBootConfigData().InitFromFileFormatted(nullptr, 0, "%s/%s", data.c_str(), "boot.config");
        char program[] = "morix_foundation_benchmarks";
        char* arguments[] = {program, nullptr};
        booted.started = StartScriptingRuntime(1, arguments);
        if (!booted.started)
            return booted;
        s_RuntimeStarted = true;
        RegisterInternalCall("Morix.Benchmarks.Calls::EmptyInternalCall", reinterpret_cast<const void*>(&NoInternalCall));
        RegisterInternalCall("Morix.Benchmarks.Calls::EmptyMaterialFloatCall", reinterpret_cast<const void*>(&NoMaterialFloatCall));
        RegisterInternalCall("Morix.Benchmarks.Calls::EmptyCameraFloatCall", reinterpret_cast<const void*>(&NoCameraFloatCall));
        booted.manager = LoadScriptingManager();
        MonoImage* image = booted.manager->GetAssemblyImage(48);
        booted.calls = image != nullptr ? g_ScriptingRuntime.mono_class_from_name(image, "Morix.Benchmarks", "Calls") : nullptr;
        return booted;
    }();
    return runtime;
}

MonoMethod* BenchmarkMethod(benchmark::State& state, const char* name, int parameterCount)
{
    const BenchmarkRuntime& runtime = GetRuntime();
    MonoMethod* method =
        runtime.calls != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(runtime.calls, name, parameterCount) : nullptr;
    if (method == nullptr)
        state.SkipWithError("the scripting runtime did not start");
    return method;
}

MonoString* BenchmarkText(benchmark::State& state)
{
    MonoMethod* text = BenchmarkMethod(state, "Text", 1);
    if (text == nullptr)
        return nullptr;
    int32_t length = static_cast<int32_t>(state.range(0));
    void* arguments[] = {&length};
    MonoObject* exception = nullptr;
    return static_cast<MonoString*>(g_ScriptingRuntime.mono_runtime_invoke(text, nullptr, arguments, &exception));
}

void ManagedCallMorix(benchmark::State& state)
{
    MonoMethod* empty = BenchmarkMethod(state, "Empty", 0);
    if (empty == nullptr)
        return;
    ManagedMethodCall call;
    call.InitStatic(empty);
    for (auto _ : state)
        benchmark::DoNotOptimize(call.InvokeNoResult());
}

void ManagedCallPeer(benchmark::State& state)
{
    MonoMethod* empty = BenchmarkMethod(state, "Empty", 0);
    if (empty == nullptr)
        return;
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(g_ScriptingRuntime.mono_runtime_invoke(empty, nullptr, nullptr, &exception));
    }
}

void ManagedStringMorix(benchmark::State& state)
{
    MonoString* text = BenchmarkText(state);
    if (text == nullptr)
        return;
    for (auto _ : state)
    {
        String converted = ManagedStringToEngineString(text);
        benchmark::DoNotOptimize(converted.c_str());
    }
}

void ManagedStringPeer(benchmark::State& state)
{
    MonoString* text = BenchmarkText(state);
    if (text == nullptr)
        return;
    for (auto _ : state)
    {
        char* converted = g_ScriptingRuntime.mono_string_to_utf8(text);
        benchmark::DoNotOptimize(converted);
        g_ScriptingRuntime.mono_morix_g_free(converted);
    }
}

// The registration as the boot runs it, less the one-time module registration: the modules
// register their callbacks into the process's lists once (the boot of the runtime did it), so
// every pass runs the core registrars and the modules' binding registrars, the part that can
// repeat. A fresh set of lists per pass would register every module again into the process's
// lists and overfill them.
void BindingRegistrationMorix(benchmark::State& state)
{
    if (!GetRuntime().started)
    {
        state.SkipWithError("the scripting runtime did not start");
        return;
    }
    ModuleCallbackLists& lists = GetModuleCallbackLists();
    RunModuleInitializers(lists);
    const uint32_t registered = lists.moduleRegisterBindings.GetCount();
    for (auto _ : state)
        RegisterBindings(GetCoreBindingRegistrars(), GetCoreBindingRegistrarCount(), lists);
    if (lists.moduleRegisterBindings.GetCount() != registered)
        state.SkipWithError("the module lists grew while the registration repeated");
}

void BindingRegistrationPeer(benchmark::State& state)
{
    if (!GetRuntime().started)
    {
        state.SkipWithError("the scripting runtime did not start");
        return;
    }
    std::vector<std::string> names;
    for (int i = 0; i < 6000; ++i)
        names.push_back("Morix.Benchmarks.Raw" + std::to_string(i / 50) + "::Call" + std::to_string(i));
    for (auto _ : state)
        for (const std::string& name : names)
            g_ScriptingRuntime.mono_add_internal_call(name.c_str(), reinterpret_cast<const void*>(&NoInternalCall));
}
// Objects made for one row, destroyed in their order when it ends, and the wrapper bound to one
// of them.
struct BoundObjects
{
    std::vector<Object*> objects;
    MonoObject* wrapper = nullptr;
};

void DestroyBoundObjects(BoundObjects& made)
{
    for (Object* object : made.objects)
        DestroyObjectImmediate(object);
}

// A game object whose wrapper is bound, for the wrapper lookups.
struct BoundObject
{
    GameObject* gameObject = nullptr;
    uint32_t handle = 0;
};

const BoundObject& GetBoundObject(benchmark::State& state)
{
    const BoundObject& bound = bench::RowValue(
        [] {
            BoundObject made;
            if (GetRuntime().manager == nullptr)
                return made;
            made.gameObject = static_cast<GameObject*>(ProduceObject(GameObject::GetStaticTypeRecord(), GameObject::GetStaticTypeRecord(),
                                                                     0, kMemBaseObject, CreationMode::kRegister));
            if (GetOrCreateManagedObject(made.gameObject) == nullptr)
            {
                DestroyObjectImmediate(made.gameObject);
                made.gameObject = nullptr;
            }
            else
                made.handle = static_cast<uint32_t>(made.gameObject->GetScriptObjectHandle().handle);
            return made;
        },
        [](BoundObject& made) { DestroyObjectImmediate(made.gameObject); });
    if (bound.gameObject == nullptr)
        state.SkipWithError("no wrapper could be bound");
    return bound;
}

void BoundWrapperMorix(benchmark::State& state)
{
    const BoundObject& bound = GetBoundObject(state);
    if (bound.gameObject == nullptr)
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(GetOrCreateManagedObject(bound.gameObject));
}

void BoundWrapperPeer(benchmark::State& state)
{
    const BoundObject& bound = GetBoundObject(state);
    if (bound.gameObject == nullptr)
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(g_ScriptingRuntime.mono_gchandle_get_target(bound.handle));
}

// A C# loop of a million calls per iteration: the time of one iteration in milliseconds is
// that of one call in nanoseconds.
constexpr int32_t kScriptCalls = 1000000;

void RunScriptLoop(benchmark::State& state, const char* name, int parameterCount, void** arguments)
{
    MonoMethod* method = BenchmarkMethod(state, name, parameterCount);
    if (method == nullptr)
        return;
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(g_ScriptingRuntime.mono_runtime_invoke(method, nullptr, arguments, &exception));
    }
}

void EmptyInternalCallsPeer(benchmark::State& state)
{
    int32_t count = kScriptCalls;
    void* arguments[] = {&count};
    RunScriptLoop(state, "EmptyInternalCalls", 1, arguments);
}

void QuaternionSlerpMorix(benchmark::State& state)
{
    int32_t count = kScriptCalls;
    void* arguments[] = {&count};
    RunScriptLoop(state, "QuaternionSlerps", 1, arguments);
}

void RotateTowardsMorix(benchmark::State& state)
{
    int32_t count = kScriptCalls;
    void* arguments[] = {&count};
    RunScriptLoop(state, "RotateTowards", 1, arguments);
}

void QuaternionSlerpPeer(benchmark::State& state)
{
    int32_t count = kScriptCalls;
    void* arguments[] = {&count};
    RunScriptLoop(state, "ManagedQuaternionSlerps", 1, arguments);
}

void RotateTowardsPeer(benchmark::State& state)
{
    int32_t count = kScriptCalls;
    void* arguments[] = {&count};
    RunScriptLoop(state, "ManagedRotateTowardsLoop", 1, arguments);
}

// The native work of the two math calls alone, a million times with the scripts' inputs:
// what the scripts' loops spend beyond the empty call's.
void QuaternionSlerpNativeWork(benchmark::State& state)
{
    const Quaternionf a(0.1f, 0.2f, 0.3f, 0.927f);
    const Quaternionf b(-0.5f, 0.5f, 0.5f, 0.5f);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int32_t i = 0; i < kScriptCalls; ++i)
        {
            benchmark::DoNotOptimize(a);
            sum += QuaternionSlerp(a, b, 0.35f).w;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void RotateTowardsNativeWork(benchmark::State& state)
{
    const Vector3f current(1.0f, 0.5f, 0.25f);
    const Vector3f target(-0.25f, 2.0f, 1.0f);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int32_t i = 0; i < kScriptCalls; ++i)
        {
            benchmark::DoNotOptimize(current);
            sum += RotateTowards(current, target, 0.1f, 0.5f).y;
        }
        benchmark::DoNotOptimize(sum);
    }
}

// A root transform whose wrapper is bound, for the position calls.
MonoObject* GetBoundTransform(benchmark::State& state)
{
    MonoObject* const wrapper =
        bench::RowValue(
            [] {
                BoundObjects made;
                if (GetRuntime().manager == nullptr)
                    return made;
                GameObject* gameObject = CreateGameObject("Benchmark", "Transform", static_cast<const char*>(nullptr));
                made.objects.push_back(gameObject);
                made.wrapper = gameObject != nullptr ? GetOrCreateManagedObject(gameObject->QueryTransform()) : nullptr;
                return made;
            },
            DestroyBoundObjects)
            .wrapper;
    if (wrapper == nullptr)
        state.SkipWithError("no transform wrapper could be bound");
    return wrapper;
}

void TransformPositionMorix(benchmark::State& state, const char* method)
{
    MonoObject* transform = GetBoundTransform(state);
    if (transform == nullptr)
        return;
    int32_t count = kScriptCalls;
    void* arguments[] = {transform, &count};
    RunScriptLoop(state, method, 2, arguments);
}

void TransformPositionGetMorix(benchmark::State& state) { TransformPositionMorix(state, "GetPositions"); }

// A built material of a shader that declares no properties, bound to its wrapper.
MonoObject* GetBoundMaterial(benchmark::State& state)
{
    MonoObject* const wrapper =
        bench::RowValue(
            [] {
                BoundObjects made;
                if (GetRuntime().manager == nullptr)
                    return made;
                Shader* shader = static_cast<Shader*>(ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0,
                                                                    kMemBaseObject, CreationMode::kRegister));
                Material* material = shader != nullptr ? Material::CreateWithShader(shader, kHideFlagNone) : nullptr;
                // The material first: it refers to its shader.
                made.objects = {material, shader};
                if (material == nullptr)
                    return made;
                material->SetFloat(FastPropertyName("_Glossiness"), 0.0f);
                made.wrapper = GetOrCreateManagedObject(material);
                return made;
            },
            DestroyBoundObjects)
            .wrapper;
    if (wrapper == nullptr)
        state.SkipWithError("no material wrapper could be bound");
    return wrapper;
}

void MaterialScriptLoop(benchmark::State& state, const char* method)
{
    MonoObject* material = GetBoundMaterial(state);
    if (material == nullptr)
        return;
    int32_t count = kScriptCalls;
    void* arguments[] = {material, &count};
    RunScriptLoop(state, method, 2, arguments);
}

// A script-made 1024 x 1024 RGBA32 texture bound to its wrapper.
constexpr int32_t kPixelTextureSide = 1024;

MonoObject* GetBoundTexture(benchmark::State& state)
{
    MonoObject* const wrapper =
        bench::RowValue(
            [] {
                BoundObjects made;
                if (GetRuntime().manager == nullptr)
                    return made;
                auto* texture = static_cast<Texture2D*>(ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0,
                                                                      kMemBaseObject, CreationMode::kRegister));
                made.objects.push_back(texture);
                if (texture == nullptr ||
                    !texture->InitTexture(kPixelTextureSide, kPixelTextureSide, kTexFormatRGBA32, kTexture2DCreateNone, 1, -1, 0))
                    return made;
                made.wrapper = GetOrCreateManagedObject(texture);
                return made;
            },
            DestroyBoundObjects)
            .wrapper;
    if (wrapper == nullptr)
        state.SkipWithError("no texture wrapper could be bound");
    return wrapper;
}

// Texture.width from a script: the instance getter against the empty call's loop.
void TextureWidthMorix(benchmark::State& state)
{
    MonoObject* texture = GetBoundTexture(state);
    if (texture == nullptr)
        return;
    int32_t count = kScriptCalls;
    void* arguments[] = {texture, &count};
    RunScriptLoop(state, "TextureWidths", 2, arguments);
}

// One Texture2D.GetPixels32 of the 1024 x 1024 texture from a script (a new managed array
// filled by the texture) against the texture's own GetPixels32 into a buffer made once.
void TextureGetPixels32Morix(benchmark::State& state)
{
    MonoObject* texture = GetBoundTexture(state);
    if (texture == nullptr)
        return;
    int32_t count = 1;
    void* arguments[] = {texture, &count};
    RunScriptLoop(state, "GetPixels32s", 2, arguments);
}

void TextureGetPixels32Peer(benchmark::State& state)
{
    MonoObject* wrapper = GetBoundTexture(state);
    if (wrapper == nullptr)
        return;
    const Texture2D& texture = *static_cast<Texture2D*>(GetManagedObjectNativePointer(wrapper));
    std::vector<ColorRGBA32> colors(size_t(kPixelTextureSide) * kPixelTextureSide);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(texture.GetPixels32(0, colors.data(), int32_t(colors.size())));
        benchmark::ClobberMemory();
    }
}

// The same fill into fresh pages per call, as the runtime hands out a large array: an anonymous
// mapping made, filled by the texture and unmapped again each time.
void TextureGetPixels32FreshPagesPeer(benchmark::State& state)
{
    MonoObject* wrapper = GetBoundTexture(state);
    if (wrapper == nullptr)
        return;
    const Texture2D& texture = *static_cast<Texture2D*>(GetManagedObjectNativePointer(wrapper));
    const int32_t count = kPixelTextureSide * kPixelTextureSide;
    const size_t bytes = size_t(count) * sizeof(ColorRGBA32);
    for (auto _ : state)
    {
        void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED)
        {
            state.SkipWithError("no pages could be mapped");
            return;
        }
        benchmark::DoNotOptimize(texture.GetPixels32(0, static_cast<ColorRGBA32*>(pages), count));
        benchmark::ClobberMemory();
        munmap(pages, bytes);
    }
}

// 100 tagged game objects: 99 "Respawn" ones, then the "MainCamera" one with an enabled camera,
// whose wrapper is bound.
constexpr int32_t kTaggedObjects = 100;
constexpr uint16_t kRespawnTag = 1;
constexpr uint16_t kMainCameraTagNumber = 5;
constexpr int32_t kMainCameraCalls = 100000;

MonoObject* GetBoundMainCamera(benchmark::State& state)
{
    MonoObject* const wrapper =
        bench::RowValue(
            [] {
                BoundObjects made;
                if (GetRuntime().manager == nullptr)
                    return made;
                for (int32_t i = 0; i + 1 < kTaggedObjects; ++i)
                    if (GameObject* tagged = CreateGameObject("Tagged", "Transform", static_cast<const char*>(nullptr)))
                    {
                        tagged->SetTag(kRespawnTag);
                        made.objects.push_back(tagged);
                    }
                GameObject* main = CreateGameObject("Main Camera", "Transform", "Camera", static_cast<const char*>(nullptr));
                if (main == nullptr)
                    return made;
                made.objects.push_back(main);
                main->SetTag(kMainCameraTagNumber);
                made.wrapper = GetOrCreateManagedObject(FindMainCamera());
                return made;
            },
            DestroyBoundObjects)
            .wrapper;
    if (wrapper == nullptr)
        state.SkipWithError("no main camera could be bound");
    return wrapper;
}

// Camera.main from a script against the native walk of the same tagged list, call for call.
void CameraMainMorix(benchmark::State& state)
{
    if (GetBoundMainCamera(state) == nullptr)
        return;
    int32_t count = kMainCameraCalls;
    void* arguments[] = {&count};
    RunScriptLoop(state, "MainCameras", 1, arguments);
}

void CameraMainPeer(benchmark::State& state)
{
    if (GetBoundMainCamera(state) == nullptr)
        return;
    for (auto _ : state)
        for (int32_t i = 0; i < kMainCameraCalls; ++i)
            benchmark::DoNotOptimize(FindMainCamera());
}

// Camera.fieldOfView from a script against an empty internal call of the same signature.
void CameraFieldOfViewLoop(benchmark::State& state, const char* method)
{
    MonoObject* camera = GetBoundMainCamera(state);
    if (camera == nullptr)
        return;
    int32_t count = kScriptCalls;
    void* arguments[] = {camera, &count};
    RunScriptLoop(state, method, 2, arguments);
}

void CameraFieldOfViewMorix(benchmark::State& state) { CameraFieldOfViewLoop(state, "FieldOfViews"); }
void CameraFieldOfViewPeer(benchmark::State& state) { CameraFieldOfViewLoop(state, "EmptyCameraFloatCalls"); }

void MaterialSetFloatMorix(benchmark::State& state) { MaterialScriptLoop(state, "SetFloats"); }
void MaterialSetFloatPeer(benchmark::State& state) { MaterialScriptLoop(state, "EmptyMaterialFloatCalls"); }

// The native set alone, for scale.
void MaterialSetFloatNativeWork(benchmark::State& state)
{
    MonoObject* wrapper = GetBoundMaterial(state);
    if (wrapper == nullptr)
        return;
    Material& material = *static_cast<Material*>(GetManagedObjectNativePointer(wrapper));
    const FastPropertyName name("_Glossiness");
    for (auto _ : state)
        for (int32_t i = 0; i < kScriptCalls; ++i)
            material.SetFloat(name, float(i));
}

void PropertyToIDMorix(benchmark::State& state)
{
    int32_t count = kScriptCalls;
    void* arguments[] = {&count};
    RunScriptLoop(state, "PropertyToIDs", 1, arguments);
}

void PropertyToIDPeer(benchmark::State& state)
{
    FastPropertyName property;
    for (auto _ : state)
        for (int32_t i = 0; i < kScriptCalls; ++i)
        {
            property.SetName("_Color");
            benchmark::DoNotOptimize(property);
        }
}

// GetComponent<Transform> on the transform's game object (its fast path, a bound wrapper) and
// Component.transform on the transform itself.
void GetComponentFastPathMorix(benchmark::State& state)
{
    MonoObject* transform = GetBoundTransform(state);
    if (transform == nullptr)
        return;
    MonoObject* gameObject =
        GetOrCreateManagedObject(static_cast<Transform*>(GetManagedObjectNativePointer(transform))->GetGameObjectPtr());
    int32_t count = kScriptCalls;
    void* arguments[] = {gameObject, &count};
    RunScriptLoop(state, "GetTransformComponents", 2, arguments);
}

void ComponentTransformMorix(benchmark::State& state) { TransformPositionMorix(state, "GetTransforms"); }
void TransformPositionSetMorix(benchmark::State& state) { TransformPositionMorix(state, "SetPositions"); }

// 1,000 classes, as handles spread like the runtime's, each with a type record.
struct ClassTables
{
    dynamic_array<ManagedClassTypePair> sorted{kMemDynamicArray};
    std::unordered_map<MonoClass*, const TypeRecord*> map;
    std::vector<MonoClass*> queries;
};

const ClassTables& GetClassTables()
{
    static const ClassTables tables = [] {
        ClassTables made;
        std::mt19937_64 random(7);
        for (int i = 0; i < 1000; ++i)
        {
            MonoClass* klass = reinterpret_cast<MonoClass*>(0x7f0000000000ull + (random() % 0x10000000ull) * 16);
            made.sorted.push_back(ManagedClassTypePair{klass, Object::GetStaticTypeRecord()});
            made.map.emplace(klass, Object::GetStaticTypeRecord());
            made.queries.push_back(klass);
        }
        SortClassToTypeTable(made.sorted);
        std::shuffle(made.queries.begin(), made.queries.end(), random);
        return made;
    }();
    return tables;
}

void ClassToTypeMorix(benchmark::State& state)
{
    const ClassTables& tables = GetClassTables();
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(FindTypeInClassToTypeTable(tables.sorted, tables.queries[next]));
        next = next + 1 == tables.queries.size() ? 0 : next + 1;
    }
}

void ClassToTypePeer(benchmark::State& state)
{
    const ClassTables& tables = GetClassTables();
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(tables.map.find(tables.queries[next]));
        next = next + 1 == tables.queries.size() ? 0 : next + 1;
    }
}

// The 173 lookups of one build, against the loaded engine assemblies.
void RebuildManagedClassTableTime(benchmark::State& state)
{
    if (GetRuntime().manager == nullptr)
    {
        state.SkipWithError("the scripting runtime did not start");
        return;
    }
    for (auto _ : state)
        RebuildManagedClassTable();
}
} // namespace

// Scripts' 2D ray casts: Physics2D.Raycast (single form) and Physics2D.RaycastNonAlloc from a C#
// loop of 100,000 calls against one unit box, beside the same native query called from here as
// often. The managed heap's used size is read around the C# loops: the two forms allocate nothing
// per call, so it does not grow.
constexpr int32_t kRaycastCalls = 100000;

struct RaycastScene
{
    GameObject* box = nullptr;
    bool ownsWorld = false;
    bool ready = false;
};

const RaycastScene& GetRaycastScene(benchmark::State& state)
{
    const RaycastScene& scene = bench::RowValue(
        [] {
            RaycastScene made;
            if (GetRuntime().manager == nullptr)
                return made;
            // The benchmark program starts the layers but not the engine's module list: the world
            // (for the row) and the module's internal calls (for the process, as the player's
            // start registers them) come here.
            static const bool registered = [] {
                RegisterPhysics2DModuleBindings();
                return true;
            }();
            (void)registered;
            made.ownsWorld = GetPhysics2DWorld() == nullptr;
            if (made.ownsWorld)
                CreatePhysics2DModuleWorld();
            made.box = CreateGameObject("RaycastBox", "Transform", nullptr);
            made.box->QueryTransform()->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
            AddComponent(*made.box, BoxCollider2D::GetStaticTypeRecord());
            made.ready = GetPhysics2DWorld() != nullptr && !GetPhysics2DWorld()->IsWorldEmpty();
            return made;
        },
        [](RaycastScene& made) {
            DestroyObjectImmediate(made.box);
            if (made.ownsWorld)
                DestroyPhysics2DModuleWorld();
        });
    if (!scene.ready)
        state.SkipWithError("no 2D scene");
    return scene;
}

MonoMethod* Physics2DCallsMethod(benchmark::State& state, const char* name)
{
    MonoImage* image = GetRuntime().manager != nullptr ? GetRuntime().manager->GetAssemblyImage(48) : nullptr;
    MonoClass* klass = image != nullptr ? g_ScriptingRuntime.mono_class_from_name(image, "Morix.Benchmarks", "Physics2DCalls") : nullptr;
    MonoMethod* method = klass != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(klass, name, 1) : nullptr;
    if (method == nullptr)
        state.SkipWithError("no Physics2DCalls method");
    return method;
}

void RunPhysics2DScriptLoop(benchmark::State& state, const char* name)
{
    if (!GetRaycastScene(state).ready)
        return;
    MonoMethod* method = Physics2DCallsMethod(state, name);
    if (method == nullptr)
        return;
    int32_t count = kRaycastCalls;
    void* arguments[] = {&count};
    const int64_t usedBefore = g_ScriptingRuntime.mono_gc_get_used_size();
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(g_ScriptingRuntime.mono_runtime_invoke(method, nullptr, arguments, &exception));
    }
    state.counters["managedHeapGrowth"] = static_cast<double>(g_ScriptingRuntime.mono_gc_get_used_size() - usedBefore);
}

void ScriptRaycastMorix(benchmark::State& state) { RunPhysics2DScriptLoop(state, "Raycasts"); }
void ScriptRaycastNonAllocMorix(benchmark::State& state) { RunPhysics2DScriptLoop(state, "RaycastsNonAlloc"); }

// The native query with the scripts' capacity: 1 for the single form, the array's 4 for the other.
void RunRaycastPeer(benchmark::State& state, size_t capacity)
{
    if (!GetRaycastScene(state).ready)
        return;
    QueryFilter2D filter = QueryFilter2D::MakeDefault();
    filter.includeTriggers = true;
    const Vector2f origin(0.0f, 0.0f);
    const Vector2f direction(1.0f, 0.0f);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int32_t i = 0; i < kRaycastCalls; ++i)
        {
            RaycastHit2D hits[4];
            if (PhysicsQuery2D::Raycast(origin, direction, filter, nullptr, false, hits, capacity, 100.0f) >= 1)
                sum += hits[0].distance;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void ScriptRaycastPeer(benchmark::State& state) { RunRaycastPeer(state, 1); }
void ScriptRaycastNonAllocPeer(benchmark::State& state) { RunRaycastPeer(state, 4); }

BENCHMARK(BoundWrapperMorix)->Name("BM_BoundManagedWrapper/Morix");
BENCHMARK(BoundWrapperPeer)->Name("BM_BoundManagedWrapper/Peer");
BENCHMARK(ClassToTypeMorix)->Name("BM_NativeTypeForClass1000/Morix");
BENCHMARK(ClassToTypePeer)->Name("BM_NativeTypeForClass1000/Peer");
BENCHMARK(RebuildManagedClassTableTime)->Name("BM_RebuildManagedClassTable")->Unit(benchmark::kMicrosecond);
BENCHMARK(ManagedCallMorix)->Name("BM_ManagedInvokeEmpty/Morix");
BENCHMARK(ManagedCallPeer)->Name("BM_ManagedInvokeEmpty/Peer");
BENCHMARK(ManagedStringMorix)->Name("BM_ManagedStringToEngineString15/Morix")->Arg(15);
BENCHMARK(ManagedStringPeer)->Name("BM_ManagedStringToEngineString15/Peer")->Arg(15);
BENCHMARK(ManagedStringMorix)->Name("BM_ManagedStringToEngineString256/Morix")->Arg(256);
BENCHMARK(ManagedStringPeer)->Name("BM_ManagedStringToEngineString256/Peer")->Arg(256);
BENCHMARK(QuaternionSlerpMorix)->Name("BM_ScriptQuaternionSlerp/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(QuaternionSlerpPeer)->Name("BM_ScriptQuaternionSlerp/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(RotateTowardsMorix)->Name("BM_ScriptVector3RotateTowards/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(RotateTowardsPeer)->Name("BM_ScriptVector3RotateTowards/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(EmptyInternalCallsPeer)->Name("BM_ScriptEmptyInternalCall")->Unit(benchmark::kMillisecond);
BENCHMARK(QuaternionSlerpNativeWork)->Name("BM_ScriptQuaternionSlerpNativeWork")->Unit(benchmark::kMillisecond);
BENCHMARK(RotateTowardsNativeWork)->Name("BM_ScriptVector3RotateTowardsNativeWork")->Unit(benchmark::kMillisecond);
BENCHMARK(TransformPositionGetMorix)->Name("BM_ScriptTransformPositionGet/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(TextureWidthMorix)->Name("BM_ScriptTextureWidth/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(CameraMainMorix)->Name("BM_ScriptCameraMain/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(CameraMainPeer)->Name("BM_ScriptCameraMain/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(CameraFieldOfViewMorix)->Name("BM_ScriptCameraFieldOfView/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(CameraFieldOfViewPeer)->Name("BM_ScriptCameraFieldOfView/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(EmptyInternalCallsPeer)->Name("BM_ScriptTextureWidth/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(TextureGetPixels32Morix)->Name("BM_ScriptTextureGetPixels32/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(TextureGetPixels32Peer)->Name("BM_ScriptTextureGetPixels32/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(TextureGetPixels32Morix)->Name("BM_ScriptTextureGetPixels32FreshPages/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(TextureGetPixels32FreshPagesPeer)->Name("BM_ScriptTextureGetPixels32FreshPages/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(EmptyInternalCallsPeer)->Name("BM_ScriptTransformPositionGet/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(TransformPositionSetMorix)->Name("BM_ScriptTransformPositionSet/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(EmptyInternalCallsPeer)->Name("BM_ScriptTransformPositionSet/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(GetComponentFastPathMorix)->Name("BM_ScriptGetComponentFastPath/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(EmptyInternalCallsPeer)->Name("BM_ScriptGetComponentFastPath/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(ComponentTransformMorix)->Name("BM_ScriptComponentTransform/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(EmptyInternalCallsPeer)->Name("BM_ScriptComponentTransform/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(MaterialSetFloatMorix)->Name("BM_ScriptMaterialSetFloat/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(MaterialSetFloatPeer)->Name("BM_ScriptMaterialSetFloat/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(MaterialSetFloatNativeWork)->Name("BM_ScriptMaterialSetFloatNativeWork")->Unit(benchmark::kMillisecond);
BENCHMARK(PropertyToIDMorix)->Name("BM_ScriptShaderPropertyToID/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(PropertyToIDPeer)->Name("BM_ScriptShaderPropertyToID/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(ScriptRaycastMorix)->Name("BM_ScriptPhysics2DRaycast/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(ScriptRaycastPeer)->Name("BM_ScriptPhysics2DRaycast/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(ScriptRaycastNonAllocMorix)->Name("BM_ScriptPhysics2DRaycastNonAlloc/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(ScriptRaycastNonAllocPeer)->Name("BM_ScriptPhysics2DRaycastNonAlloc/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BindingRegistrationMorix)->Name("BM_RegisterAllBindings/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BindingRegistrationPeer)->Name("BM_RawInternalCalls6000")->Unit(benchmark::kMillisecond);

namespace morix::bench
{
bool StartBenchmarkRuntime() { return GetRuntime().started; }

void CollectBenchmarkRuntimeGarbage()
{
    if (s_RuntimeStarted)
        CollectManagedGarbage(GetManagedGCMaxGeneration());
}

MonoClass* FindBenchmarkClass(const char* name)
{
    const BenchmarkRuntime& runtime = GetRuntime();
    MonoImage* image = runtime.manager != nullptr ? runtime.manager->GetAssemblyImage(48) : nullptr;
    return image != nullptr ? g_ScriptingRuntime.mono_class_from_name(image, "Morix.Benchmarks", name) : nullptr;
}

void RunStaticMethodRow(benchmark::State& state, const char* className, const char* name, std::vector<void*> arguments)
{
    MonoClass* klass = FindBenchmarkClass(className);
    MonoMethod* method =
        klass != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(klass, name, static_cast<int>(arguments.size())) : nullptr;
    if (method == nullptr)
    {
        state.SkipWithError("the scripting runtime did not start");
        return;
    }
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(g_ScriptingRuntime.mono_runtime_invoke(method, nullptr, arguments.data(), &exception));
    }
}
} // namespace morix::bench
