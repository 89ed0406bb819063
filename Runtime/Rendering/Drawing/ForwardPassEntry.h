#pragma once
// The forward path's pass entries: one per shader pass an item draws, with the pass index, its
// light mode and a few per-item bits packed into one flags word, sorted with one of two
// orderings before the draw jobs walk them. Entries hold an item index and a pass pointer, so
// sorting moves small records.
//
// Threads: built on the main thread, sorted on one job, read by the draw jobs.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"

namespace morix
{
class RenderNodeQueue;
class Shader;
class ShaderPass;
class SharedMaterialData;
class SubShader;
struct LoopDrawItem;

enum ForwardPassEntryFlags : uint32_t
{
    kForwardPassIndexMask = 0xFFu,
    kForwardPassLightModeShift = 8,
    kForwardPassLightModeMask = 0xFFu << kForwardPassLightModeShift,
    kForwardPassFirst = 1u << 24,
    kForwardPassMultiPass = 1u << 25,
    kForwardPassGrab = 1u << 26,
    // The item is lightmapped or its lighting mode is above 1.
    kForwardPassLightmappedOrProbeLit = 1u << 27,
};

struct ForwardPassEntry
{
    ShaderPass* pass = nullptr;
    int32_t itemIndex = 0;
    uint32_t flags = 0;

    int32_t GetPassIndex() const { return static_cast<int32_t>(flags & kForwardPassIndexMask); }
    ShaderPassType GetLightMode() const { return static_cast<ShaderPassType>((flags & kForwardPassLightModeMask) >> kForwardPassLightModeShift); }
};

// What decides which passes of an item's sub-shader qualify.
struct ForwardPassQualification
{
    // Rendering path 0: only light modes up to 2.
    bool vertexLit = false;
    bool lightmapped = false;
    bool hasAdditionalPixelLights = false;
    // The quality level's soft-vegetation option.
    bool softVegetation = false;
    // Carried into bit 27 of every entry.
    bool lightmappedOrProbeLit = false;
};

// Whether a pass of the light mode may draw under the rules above (before the material's own
// disabled passes are asked).
bool IsForwardLightModeQualified(ShaderPassType lightMode, const ForwardPassQualification& rules);
// Whether the material has switched passes of the light mode off.
bool IsLightModeDisabledByMaterial(const SharedMaterialData& material, ShaderPassType lightMode);

// Appends one entry per qualifying pass of the sub-shader, in pass order; returns whether one
// of them is a grab pass (which forces a single draw job).
bool AppendForwardPassEntries(const SubShader& subShader, const SharedMaterialData& material, int32_t itemIndex,
                              const ForwardPassQualification& rules, dynamic_array<ForwardPassEntry>& entries);

// The sub-shader an item draws with on the forward path: its replacement sub-shader when it
// has one; else the shader's pixel-lit one unless the path is vertex-lit; else (usesVertexLit
// set) the vertex-lit one for lightmapped or unlightmapped objects. -1: nothing to draw.
int32_t ChooseForwardSubShader(const Shader& shader, int32_t itemSubShader, bool vertexLitPath, bool lightmapped, bool& usesVertexLit);

// What the entries of a whole list are built with.
struct ForwardPassBuildSettings
{
    // Rendering path 0.
    bool vertexLitPath = false;
    bool softVegetation = false;
    // Per item: whether its light block has additional pixel lights (null: none has).
    const uint8_t* hasAdditionalPixelLights = nullptr;
    // Per item: whether its lighting mode is above 1 (null: none is).
    const uint8_t* probeLit = nullptr;
};

// Chooses every item's sub-shader (written back into the item) and appends its entries in
// list order; returns whether a grab pass is among them.
bool BuildForwardPassEntries(LoopDrawItem* items, int32_t itemCount, const RenderNodeQueue& queue, const ForwardPassBuildSettings& settings,
                             dynamic_array<ForwardPassEntry>& entries);

// What the two orderings read besides the entries.
struct ForwardSortContext
{
    const LoopDrawItem* items = nullptr;
    const RenderNodeQueue* queue = nullptr;
    // Opaque only: compare the top 8 bits of the sort key before the state-change rules.
    bool coarseDepth = false;
};

// Set for opaque sort mode 1, or for mode 0 on a device without the capability that makes
// front-to-back sorting pointless; clear otherwise.
bool ComputeCoarseDepthFlag(int32_t opaqueSortMode, bool capabilitySet);

bool CompareOpaquePassEntries(const ForwardSortContext& context, const ForwardPassEntry& a, const ForwardPassEntry& b);
bool CompareTransparentPassEntries(const ForwardSortContext& context, const ForwardPassEntry& a, const ForwardPassEntry& b);
// Sorts in place with the ordering of the pass.
void SortForwardPassEntries(const ForwardSortContext& context, bool opaque, ForwardPassEntry* entries, int32_t count);
} // namespace morix
