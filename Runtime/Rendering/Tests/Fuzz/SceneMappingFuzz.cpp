// The realtime-GI scene mapping over hostile records (SceneMappingFuzzInput.h): Validate must
// empty anything whose indices point outside; a mapping it passes must answer every lookup,
// stay valid when a copy of itself is appended, and lose its scenes one by one without
// reading outside its arrays (removal trusts that each scene's renderers and atlases form
// blocks of their own, which stored data may break: then the lookups' range checks hold).

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Rendering/RenderingLayer.h"
#include "Runtime/Rendering/Tests/Fuzz/SceneMappingFuzzInput.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeRenderingLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    if (size > 4096)
        return 0;
    EnlightenSceneMapping mapping(kMemTempAlloc);
    fuzz::DecodeSceneMapping(data, size, mapping);
    if (!mapping.Validate("fuzz"))
    {
        if (!mapping.IsEmpty() || !mapping.GetSceneRanges().empty())
            std::abort();
        return 0;
    }
    mapping.BuildRendererIndex();
    dynamic_array<Hash128> hashes(kMemTempAlloc);
    mapping.GetRadiositySystemHashes(hashes);
    for (const EnlightenRendererInformation& renderer : mapping.GetRenderers())
    {
        mapping.GetInstanceHash(renderer.renderer);
        mapping.GetInputSystemHash(renderer.renderer);
        mapping.GetRadiositySystemHash(renderer.renderer);
        int32_t first = 0, x = 0, y = 0;
        mapping.GetTerrainChunks(renderer.renderer, first, &x, &y);
        for (const EnlightenSystemInformation& system : mapping.GetSystems())
        {
            Vector4f st;
            mapping.GetTerrainChunkScaleOffset(renderer.renderer, system.inputSystemHash, st);
        }
    }
    for (int32_t i = -1; i <= int32_t(mapping.GetSystems().size()); ++i)
    {
        mapping.GetRendererInformationOfSystem(i);
        mapping.GetRendererCountOfSystem(i);
    }
    for (const EnlightenSystemInformation& system : mapping.GetSystems())
    {
        mapping.FindSystemAtlas(system.inputSystemHash);
        int32_t x = 0, y = 0;
        mapping.GetTerrainChunkCounts(system.inputSystemHash, x, y);
    }
    // A mapping of its own scenes: give it one range when it has none, append a copy, then
    // remove scenes from the front until none is left.
    if (mapping.GetSceneRanges().empty())
        mapping.SetSingleSceneRange(1);
    EnlightenSceneMapping copy(mapping.GetRenderers().GetLabel());
    fuzz::DecodeSceneMapping(data, size, copy);
    if (copy.GetSceneRanges().empty())
        copy.SetSingleSceneRange(2);
    if (!copy.GetSystems().empty())
        mapping.AppendScene(2, copy);
    if (!mapping.Validate("appended"))
        std::abort();
    while (!mapping.GetSceneRanges().empty())
    {
        mapping.RemoveScene(0);
        for (const EnlightenRendererInformation& renderer : mapping.GetRenderers())
            mapping.GetInputSystemHash(renderer.renderer);
        for (int32_t i = 0; i < int32_t(mapping.GetSystems().size()); ++i)
            mapping.FindSystemAtlas(mapping.GetSystems()[size_t(i)].inputSystemHash);
    }
    return 0;
}
