#pragma once
// The custom data module: two streams of free per-particle data for the renderer's vertex
// streams and scripts. A stream is off, a vector of one to four curves over the particle's
// normalised age, or a colour of four floats from a gradient (unclamped). Vector streams write
// their components below the count over the range given; colour streams rewrite the whole
// buffer at every call. An off stream is never written, so data a script placed there stays.
// The store's custom data streams 1 and 2 are this module's streams 0 and 1.
//
// Settings are written on the main thread once the system's jobs are waited for; Update runs in
// the system's update job and writes only the custom data columns.

#include <cstddef>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Values/MinMaxCurve.h"
#include "Modules/ParticleSystem/Values/MinMaxGradient.h"

namespace morix
{
class Gradient;
class ParticleStore;

enum CustomDataMode : int32_t
{
    kCustomDataDisabled = 0,
    kCustomDataVector = 1,
    kCustomDataColor = 2,
};

// The float channels (r, g, b, a) of a gradient at four parameters in [0, 1]: the key search
// over 16-bit key times (at most the key count, whatever order the times are in), blend or
// fixed by kBlend; fewer than two keys give 1.
template<bool kBlend>
void EvaluateGradientFloat4(const Gradient& gradient, Float4 parameter, Float4 out[4]);

class CustomDataModule final : public ParticleSystemModule
{
public:
    static constexpr const char* kTypeName = "CustomDataModule";
    static constexpr int kStreamCount = 2;
    static constexpr int kComponentCount = 4;
    static constexpr uint32_t kVectorRandomConstant = 0x73A7F7BBu;
    static constexpr uint32_t kColorRandomConstant = 0x73A7F7BAu;

    explicit CustomDataModule(MemoryLabel label);
    void Reset();
    void CopyFrom(const CustomDataModule& other);
    void CheckConsistency() {}

    // Vector streams over [first, end), colour streams over the whole buffer; only streams whose
    // columns the store holds.
    void Update(ParticleStore& store, size_t first, size_t end) const;
    // The store's stream 1 or 2 is written (its mode is a vector or a colour).
    bool UsesStream(int storeStream) const;

    // The script-side setters: mode into 0..2, the count into 1..4, a curve copied with its
    // polynomial forms rebuilt. The stream and component are the caller's to check.
    void SetMode(int stream, int32_t value);
    void SetVectorComponentCount(int stream, int32_t value);
    void SetVector(int stream, int component, const MinMaxCurve& value);
    void SetColor(int stream, const MinMaxGradient& value);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

#define MORIX_CUSTOM_DATA_CURVE_ROWS(s, c)                                                                                                 \
    {"CustomDataModule.vector" #s "_" #c ".scalar", ModulePropertyKind::kFloat},                                                          \
        {"CustomDataModule.vector" #s "_" #c ".minScalar", ModulePropertyKind::kFloat}
#define MORIX_CUSTOM_DATA_COLOR_ROWS(s, which)                                                                                             \
    {"CustomDataModule.color" #s "." #which ".r", ModulePropertyKind::kFloat},                                                             \
        {"CustomDataModule.color" #s "." #which ".g", ModulePropertyKind::kFloat},                                                         \
        {"CustomDataModule.color" #s "." #which ".b", ModulePropertyKind::kFloat},                                                         \
        {"CustomDataModule.color" #s "." #which ".a", ModulePropertyKind::kFloat}
    static constexpr ModuleAnimatedProperty kAnimatedProperties[] = {
        {"CustomDataModule.enabled", ModulePropertyKind::kBool},
        MORIX_CUSTOM_DATA_CURVE_ROWS(0, 0),
        MORIX_CUSTOM_DATA_CURVE_ROWS(0, 1),
        MORIX_CUSTOM_DATA_CURVE_ROWS(0, 2),
        MORIX_CUSTOM_DATA_CURVE_ROWS(0, 3),
        MORIX_CUSTOM_DATA_CURVE_ROWS(1, 0),
        MORIX_CUSTOM_DATA_CURVE_ROWS(1, 1),
        MORIX_CUSTOM_DATA_CURVE_ROWS(1, 2),
        MORIX_CUSTOM_DATA_CURVE_ROWS(1, 3),
        MORIX_CUSTOM_DATA_COLOR_ROWS(0, minColor),
        MORIX_CUSTOM_DATA_COLOR_ROWS(0, maxColor),
        MORIX_CUSTOM_DATA_COLOR_ROWS(1, minColor),
        MORIX_CUSTOM_DATA_COLOR_ROWS(1, maxColor),
    };
#undef MORIX_CUSTOM_DATA_CURVE_ROWS
#undef MORIX_CUSTOM_DATA_COLOR_ROWS
    float GetAnimatedProperty(int32_t index) const;
    void SetAnimatedProperty(int32_t index, float value);

    MinMaxCurve& Vector(int stream, int component) { return *vectors[stream * kComponentCount + component]; }
    const MinMaxCurve& Vector(int stream, int component) const { return *vectors[stream * kComponentCount + component]; }

    int32_t mode[kStreamCount] = {kCustomDataDisabled, kCustomDataDisabled};
    int32_t vectorComponentCount[kStreamCount] = {4, 4};
    MinMaxCurve vector0_0, vector0_1, vector0_2, vector0_3;
    MinMaxCurve vector1_0, vector1_1, vector1_2, vector1_3;
    MinMaxGradient color0;
    MinMaxGradient color1;

    // The curves stream-major and the gradients, for the loops over streams.
    MinMaxCurve* const vectors[kStreamCount * kComponentCount] = {&vector0_0, &vector0_1, &vector0_2, &vector0_3,
                                                                  &vector1_0, &vector1_1, &vector1_2, &vector1_3};
    MinMaxGradient* const colors[kStreamCount] = {&color0, &color1};
};
} // namespace morix
