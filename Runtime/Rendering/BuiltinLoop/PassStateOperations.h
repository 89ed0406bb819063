#pragma once
// Small state operations the built-in passes share: the seven spherical-harmonics constants
// (ambient or per object, the latter also as per-draw values of the batcher so that batched
// draws receive them), the sign of a mirrored world transform, and the per-node lightmap
// scale-offsets and lightmap matrix a pass sends only when they change, and the render state
// of a volume's stencil pre-pass.
//
// Threads: the thread that draws the pass (a pass job's own device and batcher).

#include <cstdint>

#include "Foundation/Math/SphericalHarmonicsL2.h"
#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/Rendering/Lighting/LightProbeSampling.h"

namespace morix
{
class GfxDevice;
class RenderNodeBatcher;
class ShaderKeywordSet;
class ShaderPassContext;
struct BuiltinShaderParamValues;
struct RenderNode;

// Built-in vector indices of the values written here.
enum PassStateBuiltinVector : int32_t
{
    kBuiltinVectorWorldTransformParams = 37,
    kBuiltinVectorLightmapST = 65,
    kBuiltinVectorDynamicLightmapST = 66,
    kBuiltinVectorSHAr = 67,
    kBuiltinVectorSHCount = 7,
};
constexpr int32_t kBuiltinMatrixLightmap = 10;

// The seven constants of the harmonics written to the device's built-ins (flagged changed).
void WriteSHConstants(BuiltinShaderParamValues& values, const SphericalHarmonicsL2& sh);
// Sets or clears "LIGHTPROBE_SH" and writes the ambient harmonics' constants.
void SetAmbientProbeConstants(BuiltinShaderParamValues& values, ShaderPassContext& context, const SphericalHarmonicsL2& ambient,
                              bool perObject);
// Sets or clears "LIGHTPROBE_SH".
void SetProbeKeyword(ShaderKeywordSet& keywords, bool on);
// One object's harmonics: the keyword, the device built-ins and the batcher's per-draw values
// (an open batch is drawn first).
void AddInstanceProbeConstants(RenderNodeBatcher& batcher, ShaderKeywordSet& keywords, const SphericalHarmonicsL2& sh, bool perObject);
// "morix_WorldTransformParams".w = -1 for a mirrored transform, else exactly 1.
void SetWorldTransformSign(GfxDevice& device, bool mirrored);

// Unlightmapped: both lightmap indices reserved (0xFFFE or 0xFFFF).
bool IsNodeUnlightmapped(const RenderNode& node);

// The lightmap scale-offsets a pass last sent, so that unlightmapped and static-batched nodes
// in a row cost nothing.
class LightmapSTCache
{
public:
    // Writes the identity (1, 1, 0, 0) to both built-ins; must run before the first node.
    void Start(RenderNodeBatcher& batcher, BuiltinShaderParamValues& values);
    void Apply(const RenderNode& node);

private:
    void Send(const float (&staticST)[4], const float (&dynamicST)[4]);

    RenderNodeBatcher* m_Batcher = nullptr;
    BuiltinShaderParamValues* m_Values = nullptr;
    bool m_Identity = false;
};

// "morix_LightmapMatrix" for vertex-lit lightmapped passes: the node's static scale-offset in
// a matrix, identity for unlightmapped and static-batched nodes.
void SetLightmapMatrixFromNode(const RenderNode& node, BuiltinShaderParamValues& values);

// The probe coefficients a pass last sent: a node's are sent only when its mode or any of the
// 27 coefficients differ.
class ProbeStateCache
{
public:
    // defaults: what nodes without probe lighting get (sent without the probe keyword).
    void Start(RenderNodeBatcher& batcher, ShaderKeywordSet& keywords, const SphericalHarmonicsL2& defaults);
    // mode: 0 none, 1 the ambient probe, 2/4/6 interpolated probes (the node's coefficients
    // given by the caller in nodeSH).
    void Apply(NodeLightingMode mode, const SphericalHarmonicsL2& ambient, const SphericalHarmonicsL2& nodeSH);

private:
    RenderNodeBatcher* m_Batcher = nullptr;
    ShaderKeywordSet* m_Keywords = nullptr;
    SphericalHarmonicsL2 m_Defaults;
    SphericalHarmonicsL2 m_Last;
    int32_t m_LastMode = -1;
};
} // namespace morix

namespace morix
{
// The render state of a stencil pre-pass that marks where a volume's back or front faces
// enclose the depth buffer: no colour on target 0 (all channels on the others), both faces,
// depth tested "less-equal" and not written, and stencil bit 0x10 inverted where the depth test
// fails. With a test mask the pass only touches pixels whose masked stencil differs from the
// reference; the reference is the test mask with the extra reference bits.
struct VolumeStencilPrepassStates
{
    GfxBlendState blend;
    GfxDepthState depth;
    GfxStencilState stencil;
    GfxRasterState raster;
    int32_t stencilReference = 0;
};
constexpr uint8_t kVolumeStencilPrepassBit = 0x10;
constexpr uint8_t kStencilOperationInvert = 5;

VolumeStencilPrepassStates MakeVolumeStencilPrepassStates(uint8_t testMask, uint8_t referenceBits);
// Makes the device's state objects for the states and sets them.
void SetVolumeStencilPrepassStates(GfxDevice& device, const VolumeStencilPrepassStates& states);
} // namespace morix
