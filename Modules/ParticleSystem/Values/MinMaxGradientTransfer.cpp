// The stored form of MinMaxGradient, version 2: "minMaxState" (UInt16, then alignment),
// "minColor", "maxColor" (four floats each), "maxGradient", "minGradient". Both gradients are
// always in the stream; one the mode does not need is written as the default gradient and read
// into a temporary that is dropped. Version 1 data held each colour as four packed bytes in
// file order. A read that runs past its data leaves the value as it was.
#include "Modules/ParticleSystem/Values/MinMaxGradient.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/ParticleSystem/Values/ValueTransferSupport.h"

namespace morix
{
namespace
{

bool NeedsMax(MinMaxGradientState state)
{
    return state == kMinMaxGradientFixedGradient || state == kMinMaxGradientGradientRange || state == kMinMaxGradientGradientSample;
}
bool NeedsMin(MinMaxGradientState state) { return state == kMinMaxGradientGradientRange; }

// An older colour: four bytes r, g, b, a in file order; one missing from the data is white.
template<class TransferFunction>
ColorRGBA ReadPackedColor(TransferFunction& transfer, const char* name)
{
    ColorRGBA32 packed(255, 255, 255, 255);
    transfer.Transfer(packed, name);
    return packed.ToColorRGBA();
}
} // namespace

template<class TransferFunction>
void MinMaxGradient::WriteOrDescribe(TransferFunction& transfer)
{
    uint16_t state = static_cast<uint16_t>(minMaxState);
    transfer.Transfer(state, "minMaxState");
    transfer.Align();
    transfer.Transfer(minColor, "minColor");
    transfer.Transfer(maxColor, "maxColor");
    EnsureGradientsForState();
    const MinMaxGradientState effective = GetEffectiveState();
    Gradient defaultMax;
    Gradient defaultMin;
    transfer.Transfer(NeedsMax(effective) && maxGradient != nullptr ? *maxGradient : defaultMax, "maxGradient");
    transfer.Transfer(NeedsMin(effective) && minGradient != nullptr ? *minGradient : defaultMin, "minGradient");
}

template<class TransferFunction>
void MinMaxGradient::Read(TransferFunction& transfer)
{
    uint16_t storedState = static_cast<uint16_t>(minMaxState);
    transfer.Transfer(storedState, "minMaxState");
    transfer.Align();
    bool packedColors = false;
    if constexpr (requires { transfer.IsStoredVersionAtMost(1); })
        packedColors = transfer.IsStoredVersionAtMost(1);
    ColorRGBA readMin = minColor;
    ColorRGBA readMax = maxColor;
    if (packedColors)
    {
        readMin = ReadPackedColor(transfer, "minColor");
        readMax = ReadPackedColor(transfer, "maxColor");
    }
    else
    {
        transfer.Transfer(readMin, "minColor");
        transfer.Transfer(readMax, "maxColor");
    }
    const int16_t state = static_cast<int16_t>(storedState);
    const MinMaxGradientState effective = MinMaxGradient::EffectiveStateOf(state);
    // A needed gradient starts as the one the value has (a missing field keeps it).
    Gradient maxRead = NeedsMax(effective) && maxGradient != nullptr ? *maxGradient : Gradient();
    Gradient minRead = NeedsMin(effective) && minGradient != nullptr ? *minGradient : Gradient();
    transfer.Transfer(maxRead, "maxGradient");
    transfer.Transfer(minRead, "minGradient");
    if (ReadRanPastItsData(transfer))
    {
        MORIX_LOG_ERROR("MinMaxGradient: the stored value ends before its data does; the colour keeps its earlier value");
        return;
    }
    minMaxState = state;
    minColor = readMin;
    maxColor = readMax;
    EnsureGradientsForState();
    if (NeedsMax(effective) && maxGradient != nullptr)
        *maxGradient = maxRead;
    if (NeedsMin(effective) && minGradient != nullptr)
        *minGradient = minRead;
}

template<class TransferFunction>
void MinMaxGradient::Transfer(TransferFunction& transfer)
{
    if constexpr (requires { transfer.SetVersion(kVersion); })
        transfer.SetVersion(kVersion);
    if constexpr (TransferFunction::IsReading())
        Read(transfer);
    else
        WriteOrDescribe(transfer);
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(MinMaxGradient);
} // namespace morix
