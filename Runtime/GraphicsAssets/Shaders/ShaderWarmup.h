#pragma once
// Shader warm-up: has the device prepare GPU programs ahead of their first real draw by
// drawing one invisible triangle (three zero vertices of the 60-byte warm-up layout, channels
// 0x9F, under a unit orthographic projection) per variant and pass, through the device's
// dynamic geometry buffer, within a frame (one is begun and ended when none is open). On the
// null device, or when the buffer refuses the chunk, nothing is drawn.
//
// WarmupShaderVariants draws the variants a collection lists, for the passes whose light mode
// is the variant's pass type in sub-shaders within the global maximum LOD. WarmupAllShaders
// draws every compiled variant of every loaded shader (the larger of each pass's vertex and
// fragment sets), each pass and program set once even when shared, and logs the count.
//
// Instanced variants (keyword INSTANCING_ON on a pass with an instancing variant) are drawn
// once per instance count 32, 64, ... up to the batch's limit when the instancing layer's
// hooks prepare a batch for the programs.
//
// Threads: main thread.

#include <cstdint>

namespace morix
{
class GfxDevice;
class RuntimeSubProgram;
class Shader;
class ShaderPass;
class ShaderPassContext;
class ShaderVariantCollection;

// The global index of the INSTANCING_ON keyword (registered 27th at start-up).
constexpr int kInstancingOnKeyword = 26;
constexpr uint32_t kWarmupVertexChannels = 0x9F;
constexpr uint32_t kWarmupVertexStride = 60;

// Up-calls into the instancing layer, installed by it (UpCallSlot.h). Without a record, or
// with a null member, instancing is taken as unsupported.
struct ShaderWarmupInstancingHooks
{
    bool (*IsGPUInstancingSupported)() = nullptr;
    // Sets up an instancing batch for the programs a pass application chose; false when that
    // is not possible, else the most instances one draw may take.
    bool (*PrepareBatch)(RuntimeSubProgram* const* programs, Shader* shader, int32_t& maxInstances) = nullptr;
    // Frees the prepared batch.
    void (*ReleaseBatch)() = nullptr;
};
void SetShaderWarmupInstancingHooks(const ShaderWarmupInstancingHooks* hooks);
const ShaderWarmupInstancingHooks* GetShaderWarmupInstancingHooks();

// Applies the pass with the state's keywords (state key 0, the shader's defaults) and draws the
// warm-up chunk; false when the pass gave no programs.
bool WarmupShaderPass(Shader& shader, ShaderPass& pass, ShaderPassContext& state);
// The collection's variants (see above). Called by ShaderVariantCollection::WarmUp.
void WarmupShaderVariants(const ShaderVariantCollection& collection);
// Every loaded shader; logs "Shader warmup: <shaders> shaders <combinations> combinations
// <seconds>s" when it drew.
void WarmupAllShaders();
} // namespace morix
