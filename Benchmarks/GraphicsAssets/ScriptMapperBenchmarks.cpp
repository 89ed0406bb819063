// ScriptMapper::LookUpShaderByName among 500 shaders against std::multimap::equal_range over
// the same names, each entry's object found by its instance ID as the mapper does.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// The look-up loops step through this many names seven at a time. A count that is a multiple of
// seven would leave some names unvisited.
constexpr int kMappedShaderCount = 500;

std::string MappedShaderName(int index) { return "Bench/Shader " + std::to_string(index); }

// Produces a registered object of type T, which must offer GetStaticTypeRecord. The cast is
// unchecked and relies on the same type record being passed for both type arguments. The caller
// owns the result and ends it with Object::Delete.
template<class T>
T* MakeBenchObject()
{
    return static_cast<T*>(morix::ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, morix::kMemBaseObject,
                                                morix::CreationMode::kRegister));
}

void BM_LookUpShaderMorix(benchmark::State& state)
{
    auto* mapper = MakeBenchObject<morix::ScriptMapper>();
    std::vector<morix::Shader*> shaders;
    std::vector<morix::String> names;
    for (int i = 0; i < kMappedShaderCount; ++i)
    {
        morix::Shader* shader = MakeBenchObject<morix::Shader>();
        // The shader is named before AddShader receives it, so the mapper never sees it unnamed.
        shader->SetName(MappedShaderName(i).c_str());
        mapper->AddShader(shader);
        shaders.push_back(shader);
        // The search keys are built ahead as morix::String, so the timed loop pays for no
        // formatting or conversion.
        names.emplace_back(MappedShaderName(i).c_str());
    }
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(mapper->LookUpShaderByName(names[next]));
        // Seven shares no factor with 500, so the walk reaches every name once before it repeats:
        // 0, 7, ... 497, then 504 % 500 = 4, 11 and so on.
        next = (next + 7) % names.size();
    }
    for (morix::Shader* shader : shaders)
        morix::Object::Delete(shader);
    morix::Object::Delete(mapper);
}

// The same names and objects: the equal range and the instance-ID look-up of each entry.
void BM_LookUpShaderMultimap(benchmark::State& state)
{
    std::vector<morix::Shader*> shaders;
    std::multimap<morix::String, morix::InstanceID> map;
    std::vector<morix::String> names;
    for (int i = 0; i < kMappedShaderCount; ++i)
    {
        morix::Shader* shader = MakeBenchObject<morix::Shader>();
        shaders.push_back(shader);
        // The map holds instance IDs, not pointers, so that a look-up here also has to turn the ID
        // back into an object.
        map.emplace(morix::String(MappedShaderName(i).c_str()), shader->GetInstanceID());
        names.emplace_back(MappedShaderName(i).c_str());
    }
    size_t next = 0;
    for (auto _ : state)
    {
        morix::Shader* found = nullptr;
        const auto [first, last] = map.equal_range(names[next]);
        // The names are distinct, so the range holds one entry and one ID is resolved. With an
        // empty range found would stay null, and with duplicates the last entry would win.
        for (auto entry = first; entry != last; ++entry)
            found = morix::PPtr<morix::Shader>::FromInstanceID(entry->second).Get();
        benchmark::DoNotOptimize(found);
        next = (next + 7) % names.size();
    }
    for (morix::Shader* shader : shaders)
        morix::Object::Delete(shader);
}
} // namespace

BENCHMARK(BM_LookUpShaderMorix)->Name("ScriptMapperLookUpShaderByName500/Morix");
BENCHMARK(BM_LookUpShaderMultimap)->Name("ScriptMapperLookUpShaderByName500/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
