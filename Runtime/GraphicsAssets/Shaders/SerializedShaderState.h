#pragma once
// The fixed render state of a stored pass (SerializedShaderState, "m_State") and the value
// records it is made of. Every number of the state is a SerializedShaderFloatValue: a float and
// an optional material property it is bound to; a bound number is read from that property each
// time device states are made, a fixed one (name -1, "<noninit>" in files) is the float.
//
// The state is serialized version 2, whose blending is stored per render target ("rtBlend0" to
// "rtBlend7"); a version-1 state read through its type tree keeps its one set of blend fields at
// the state's own level, which land in rtBlend0 with rtSeparateBlend false.
//
// Binary sizes: an unbound value takes 20 bytes (the float, length 9, "<noninit>", 3 bytes of
// padding); a new state with an empty name 1744.
//
// Threads: records belong to their shader's parsed form; reads intern names and tags through
// registries any thread may call.

#include <cstddef>
#include <cstdint>

#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/String.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedTagMap.h"

namespace morix
{
// Blend factors 0 to 10, as the state stores them.
enum ShaderBlendFactor : int32_t
{
    kShaderBlendZero = 0,
    kShaderBlendOne = 1,
    kShaderBlendDestColor = 2,
    kShaderBlendSrcColor = 3,
    kShaderBlendOneMinusDestColor = 4,
    kShaderBlendSrcAlpha = 5,
    kShaderBlendOneMinusSrcColor = 6,
    kShaderBlendDestAlpha = 7,
    kShaderBlendOneMinusDestAlpha = 8,
    kShaderBlendSrcAlphaSaturate = 9,
    kShaderBlendOneMinusSrcAlpha = 10,
};

// The colour write mask: 0x8 red, 0x4 green, 0x2 blue, 0x1 alpha.
constexpr int32_t kShaderColorWriteAll = 15;

struct SerializedShaderFloatValue
{
    static const char* GetTypeString() { return "SerializedShaderFloatValue"; }
    // The float and an empty name.
    static constexpr size_t kMinimumStoredBytes = 8;

    SerializedShaderFloatValue() = default;
    explicit SerializedShaderFloatValue(float value) : val(value) {}

    bool IsBound() const { return name.IsValid(); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float val = 0.0f;
    FastPropertyName name;
};

struct SerializedShaderVectorValue
{
    static const char* GetTypeString() { return "SerializedShaderVectorValue"; }
    static constexpr size_t kMinimumStoredBytes = 4 * SerializedShaderFloatValue::kMinimumStoredBytes + 4;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    SerializedShaderFloatValue x;
    SerializedShaderFloatValue y;
    SerializedShaderFloatValue z;
    SerializedShaderFloatValue w;
    FastPropertyName name;
};

struct SerializedShaderRTBlendState
{
    static const char* GetTypeString() { return "SerializedShaderRTBlendState"; }
    static constexpr size_t kMinimumStoredBytes = 7 * SerializedShaderFloatValue::kMinimumStoredBytes;

    // The seven values in their stored order, by their own names.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    SerializedShaderFloatValue srcBlend{float(kShaderBlendOne)};
    SerializedShaderFloatValue destBlend{float(kShaderBlendZero)};
    SerializedShaderFloatValue srcBlendAlpha{float(kShaderBlendOne)};
    SerializedShaderFloatValue destBlendAlpha{float(kShaderBlendZero)};
    SerializedShaderFloatValue blendOp;
    SerializedShaderFloatValue blendOpAlpha;
    SerializedShaderFloatValue colMask{float(kShaderColorWriteAll)};
};

struct SerializedStencilOp
{
    static const char* GetTypeString() { return "SerializedStencilOp"; }
    static constexpr size_t kMinimumStoredBytes = 4 * SerializedShaderFloatValue::kMinimumStoredBytes;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    SerializedShaderFloatValue pass;
    SerializedShaderFloatValue fail;
    SerializedShaderFloatValue zFail;
    SerializedShaderFloatValue comp;
};

class SerializedShaderState
{
public:
    static constexpr int kRenderTargetCount = 8;
    static constexpr int kVersion = 2;
    static const char* GetTypeString() { return "SerializedShaderState"; }
    // Every string empty, every list empty.
    static constexpr size_t kMinimumStoredBytes =
        4 + kRenderTargetCount * SerializedShaderRTBlendState::kMinimumStoredBytes + 4 +
        13 * SerializedShaderFloatValue::kMinimumStoredBytes + 3 * SerializedStencilOp::kMinimumStoredBytes +
        SerializedShaderVectorValue::kMinimumStoredBytes + 4 + 4 + SerializedTagMap::kMinimumStoredBytes + 4 + 4;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    String m_Name{kMemShader};
    SerializedShaderFloatValue zClip;
    SerializedShaderFloatValue zTest;
    SerializedShaderFloatValue zWrite;
    SerializedShaderFloatValue culling;
    SerializedShaderFloatValue offsetFactor;
    SerializedShaderFloatValue offsetUnits;
    SerializedShaderFloatValue alphaToMask;
    SerializedShaderRTBlendState rtBlend[kRenderTargetCount];
    SerializedStencilOp stencilOp;
    SerializedStencilOp stencilOpFront;
    SerializedStencilOp stencilOpBack;
    SerializedShaderFloatValue stencilReadMask;
    SerializedShaderFloatValue stencilWriteMask;
    SerializedShaderFloatValue stencilRef;
    SerializedShaderFloatValue fogStart;
    SerializedShaderFloatValue fogEnd;
    SerializedShaderFloatValue fogDensity;
    SerializedShaderVectorValue fogColor;
    // -1: not set.
    int32_t fogMode = -1;
    // Handed to every stage program of the pass; -1 for none.
    int32_t gpuProgramID = -1;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
    bool lighting = false;
    // true: each render target has its own blending; false: rtBlend[0] applies to all.
    bool rtSeparateBlend = false;
};
} // namespace morix
