#pragma once
// LineParameters: the shared, reference-counted settings of a line or trail renderer: width
// multiplier and curve, colour gradient, corner and cap vertex counts, alignment, texture mode
// and whether lighting data is generated. A renderer holds one reference; whoever draws from
// the settings later (a geometry job) takes its own, so a renderer about to change a shared
// record makes itself a private copy first (MakeUnique) and the other holders keep the values
// they took.
//
//     LineParameters* params = LineParameters::Create(kMemRenderer);   // count 1
//     params->Retain();                                               // a second holder
//     LineParameters::MakeUnique(params);                             // params now a copy
//
// Threads: any thread may Retain and Release (the count is atomic); the values belong to the
// main thread.

#include <atomic>
#include <cstdint>

#include "Runtime/Foundation/Math/AnimationCurve.h"
#include "Runtime/Foundation/Math/Gradient.h"
#include "Runtime/Foundation/Memory/MemoryLabel.h"

namespace morix
{
enum LineAlignment : int32_t
{
    kLineAlignmentView = 0,
    kLineAlignmentTransformZ = 1,
};

enum LineTextureMode : int32_t
{
    kLineTextureStretch = 0,
    kLineTextureTile = 1,
    kLineTextureDistributePerSegment = 2,
    kLineTextureRepeatPerSegment = 3,
};

class LineParameters
{
public:
    static constexpr const char* kTypeName = "LineParameters";

    static LineParameters* Create(MemoryLabel label);
    // A copy of every value, count 1, under the source's label.
    static LineParameters* Clone(const LineParameters& source);
    // Replaces a record held by others with a private copy (dropping one reference of the
    // shared one); a record held once is kept.
    static void MakeUnique(LineParameters*& parameters);

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last holder frees the record.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    MemoryLabel GetLabel() const { return m_Label; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float widthMultiplier = 1.0f;
    AnimationCurve widthCurve;
    Gradient colorGradient;
    int32_t numCornerVertices = 0;
    int32_t numCapVertices = 0;
    int32_t alignment = kLineAlignmentView;
    int32_t textureMode = kLineTextureStretch;
    uint8_t generateLightingData = 0;

    explicit LineParameters(MemoryLabel label);
    LineParameters(const LineParameters&) = delete;
    LineParameters& operator=(const LineParameters&) = delete;

private:
    MemoryLabel m_Label;
    std::atomic<int32_t> m_RefCount{1};
};

template<class TransferFunction>
void LineParameters::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(widthMultiplier, "widthMultiplier");
    transfer.Transfer(widthCurve, "widthCurve");
    transfer.Transfer(colorGradient, "colorGradient");
    transfer.Transfer(numCornerVertices, "numCornerVertices");
    transfer.Transfer(numCapVertices, "numCapVertices");
    transfer.Transfer(alignment, "alignment");
    transfer.Transfer(textureMode, "textureMode");
    transfer.Transfer(generateLightingData, "generateLightingData");
    transfer.Align();
}
} // namespace morix
