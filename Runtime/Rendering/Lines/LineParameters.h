#pragma once
// LineParameters: the shared, reference-counted appearance record of a line or trail renderer:
// width multiplier and curve, colour gradient, corner and cap vertex counts, alignment, texture
// mode and whether lighting data is generated. A renderer holds one reference; whoever draws
// from the record later (a geometry job) takes its own, so a renderer about to change a shared
// record makes itself a private copy first (MakeUnique) and the other holders keep the values
// they took.
//
//     LineParameters* params = LineParameters::Create(label);   // count 1, the defaults
//     params->Retain();                                         // a second holder (a job)
//     LineParameters::MakeUnique(params);                       // params now a private copy
//
// Stored form (version 2): "widthMultiplier", "widthCurve", "colorGradient",
// "numCornerVertices", "numCapVertices", "alignment", "textureMode", "generateLightingData"
// (then align). A tolerant read of version 1 data turns its start and end widths and colours
// into the curve and the gradient.
//
// Threads: references are added on the main thread only (a renderer scheduling a job), and any
// thread may drop one (the count is atomic; the last holder frees the record). The values
// belong to the main thread while the count is 1; a record shared with a job is only read.

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "Foundation/Math/AnimationCurve.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Gradient.h"
#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
class TypeTreeReadTransfer;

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

class alignas(16) LineParameters
{
public:
    static constexpr const char* kTypeName = "LineParameters";
    static constexpr int kVersion = 2;
    // Corner and cap vertex counts are kept within 0..90 by the consistency check.
    static constexpr int32_t kMaxRoundingVertices = 90;

    // The defaults, count 1, under the label (the record and its key array).
    static LineParameters* Create(MemoryLabel label);
    // A copy of every value, count 1, under the source's label; the keys in an array of their
    // own sized exactly to their count (none for a curve without keys).
    static LineParameters* Clone(const LineParameters& source);
    // Replaces a record held by others with a private copy, dropping one reference of the
    // shared one; a record held once is kept. Main thread.
    static void MakeUnique(LineParameters*& parameters);

    // Main thread only (see the threads note above).
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last holder frees the record (its key array, then the record). Any thread.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemoryLabel GetLabel() const { return m_Label; }

    // Multiplier 1, one key (0, 1) (the wrap modes stay), a white opaque gradient of two
    // colour and two alpha keys, the counts, alignment, texture mode and lighting flag 0.
    void Reset();
    // Corner and cap counts clamped to 0..90; the multiplier 0 unless it is above 0 (NaN too).
    void CheckConsistency();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float widthMultiplier = 1.0f;
    AnimationCurve widthCurve;
    Gradient colorGradient;
    int32_t numCornerVertices = 0;
    int32_t numCapVertices = 0;
    int32_t alignment = kLineAlignmentView;
    int32_t textureMode = kLineTextureStretch;
    bool generateLightingData = false;

    // An empty curve (no keys), otherwise the defaults; Create adds the default key.
    explicit LineParameters(MemoryLabel label);
    LineParameters(const LineParameters&) = delete;
    LineParameters& operator=(const LineParameters&) = delete;

private:
    template<class TransferFunction>
    void TransferWidthCurve(TransferFunction& transfer);
    // The version 1 fields after the present ones: widths into the curve, colours into the
    // gradient.
    void UpgradeVersion1(TypeTreeReadTransfer& transfer);
    // The default key (0, 1) with zero slopes.
    void SetDefaultWidthKey();

    MemoryLabel m_Label;
    std::atomic<int32_t> m_RefCount{1};
};

// The width rule of version 1 data: the larger width (the start width when equal) becomes the
// multiplier when it is above 1, else the multiplier is 1 (NaN too); the curve gets the keys
// (0, start / multiplier) and (1, end / multiplier) with zero slopes.
void ApplyVersion1Widths(LineParameters& parameters, float startWidth, float endWidth);

template<class TransferFunction>
void LineParameters::Transfer(TransferFunction& transfer)
{
    if constexpr (requires { transfer.SetVersion(kVersion); })
        transfer.SetVersion(kVersion);
    transfer.Transfer(widthMultiplier, "widthMultiplier");
    TransferWidthCurve(transfer);
    transfer.Transfer(colorGradient, "colorGradient");
    transfer.Transfer(numCornerVertices, "numCornerVertices");
    transfer.Transfer(numCapVertices, "numCapVertices");
    transfer.Transfer(alignment, "alignment");
    transfer.Transfer(textureMode, "textureMode");
    transfer.Transfer(generateLightingData, "generateLightingData");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        if (transfer.IsStoredVersionAtMost(1))
            UpgradeVersion1(transfer);
    }
    if constexpr (requires { transfer.IsReading(); })
    {
        if (transfer.IsReading())
        {
            colorGradient.EnsureTwoColorKeys();
            colorGradient.EnsureTwoAlphaKeys();
        }
    }
}

template<class TransferFunction>
void LineParameters::TransferWidthCurve(TransferFunction& transfer)
{
    // A stored key count that cannot be right (negative, or more keys than bytes are left) stops
    // the reader with one error; the curve then keeps the keys it had rather than none.
    if constexpr (requires { transfer.GetCacheReader().IsOutOfBounds(); })
    {
        if (transfer.IsReading() && !transfer.GetCacheReader().IsOutOfBounds())
        {
            AnimationCurve before(widthCurve);
            transfer.Transfer(widthCurve, "widthCurve");
            if (transfer.GetCacheReader().IsOutOfBounds())
                widthCurve = before;
            return;
        }
    }
    transfer.Transfer(widthCurve, "widthCurve");
}
} // namespace morix
