/*
 * Turns a list of vertex stream codes into one row of packed floats per particle. The list is
 * walked once, and each code is handled for the whole particle range before the next, with a
 * running byte offset telling where its value starts inside every row. Values held in the particle
 * store are written directly; for the others the bytes are zeroed and their address goes into the
 * destination table for a later writer. The row size comes from a separate walk over the same
 * list, so both walks must skip and count codes alike.
 */
#include "Modules/ParticleSystem/Geometry/ParticleVertexStreams.h"

#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Modules/ParticleSystem/Particles/ParticleRandom01.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"

namespace morix
{
namespace
{
constexpr uint32_t kStreamRandomOffset = 1068538453u;
// 0.01 as the single-precision constant with bits 0x3C23D70A.
constexpr float kHundredth = 0.01f;

// Counts the codes before the end code. The bound is tested first, so a list without an end code
// is not read past its 45th entry.
int32_t StreamListLength(const uint8_t* list)
{
    int32_t length = 0;
    while (length < kMaxParticleStreams && list[length] != kParticleStreamListEnd)
        ++length;
    return length;
}

// trunc(age * 100000) as a signed 32-bit value; ages no particle reaches (scripts may set any)
// are held to the range, NaN to 0.
int32_t AgeRandomStep(float age)
{
    // Ages are percentages: 50 gives 5000000, and a change of 0.00001 moves the step by one.
    // Converting a float outside the int32_t range is undefined, so the tests below must come
    // before the cast.
    const float scaled = age * 100000.0f;
    // NaN is the only value unequal to itself, and it would fail both range tests that follow.
    if (!(scaled == scaled))
        return 0;
    // 2147483520 is 2^31 - 128, the largest float below 2^31, so no convertible value is cut off
    // by this test.
    if (scaled >= 2147483520.0f)
        return 2147483520;
    if (scaled <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(scaled);
}

// Addresses one float in a row: particle picks the row, offset the current stream, component the
// float within it.
struct RowWriter
{
    uint8_t* rowBase;
    size_t rowStride;
    size_t count;
    // Byte position of the current stream in every row; the caller moves it on after each code
    // that takes bytes.
    uint32_t offset;

    void Put(size_t particle, int component, float value) const
    {
        // Copying bytes keeps the write valid even where the row address is not aligned for a
        // float.
        std::memcpy(rowBase + particle * rowStride + offset + 4 * component, &value, sizeof(value));
    }
};
} // namespace

// rowStride in the fill must leave room for this many bytes. Bad codes are skipped before the
// table lookup, which they would overrun.
uint32_t ComputeParticleStreamRowBytes(const uint8_t* streamList)
{
    uint32_t bytes = 0;
    const int32_t length = StreamListLength(streamList);
    for (int32_t i = 0; i < length; ++i)
        if (IsValidParticleStreamCode(streamList[i]))
            bytes += kParticleStreamInfo[streamList[i]].rowBytes;
    return bytes;
}

void FillParticleVertexStreams(const uint8_t* streamList, uint8_t* rowBase, size_t rowStride, bool rotationIs3D, const float* frameCount,
                               const ParticleStore& particles, const float* const* frameValues, ParticleStreamDestinations& destinations)
{
    // Entries left from an earlier list would otherwise look like listed streams.
    for (uint8_t*& entry : destinations.entries)
        entry = nullptr;
    const size_t count = particles.GetCount();
    const int32_t length = StreamListLength(streamList);
    RowWriter row{rowBase, rowStride, count, 0};

    const ParticleArrayId sizeX = particles.hasSizeScale ? kParticleSizeScaleX : kParticleStartSizeX;
    // Without per-axis size, y and z name the x array, so the three-component size streams repeat
    // x and need no special case.
    const ParticleArrayId sizeY = particles.has3DSize ? (particles.hasSizeScale ? kParticleSizeScaleY : kParticleStartSizeY) : sizeX;
    const ParticleArrayId sizeZ = particles.has3DSize ? (particles.hasSizeScale ? kParticleSizeScaleZ : kParticleStartSizeZ) : sizeX;
    // A null array stands for an absent channel; fill3 writes zeros for it.
    const auto channel = [&particles](ParticleArrayId id, bool present) { return present ? particles.Floats(id) : nullptr; };
    const uint32_t* seeds = particles.Words(kParticleRandomSeed);
    const float* ages = particles.Floats(kParticleAgePercent);
    const float* values = frameValues != nullptr ? *frameValues : nullptr;
    const float frames = frameCount != nullptr ? *frameCount : 1.0f;

    for (int32_t at = 0; at < length; ++at)
    {
        const uint8_t code = streamList[at];
        // These codes take no row bytes, so the offset stays put; the non-null entry merely marks
        // them as listed.
        if (code <= kParticleStreamColor)
        {
            destinations.entries[code] = rowBase;
            continue;
        }
        // The end code has already stopped the length count, so only codes above 45 get here. This
        // must precede the table lookup below.
        if (!IsValidParticleStreamCode(code))
        {
            MORIX_LOG_ERROR("Unexpected Particle System vertex stream (%d)", code);
            continue;
        }
        const ParticleStreamInfo& info = kParticleStreamInfo[code];
        if (info.filler == ParticleStreamFiller::kWriter)
        {
            destinations.entries[code] = rowBase + row.offset;
            // Cleared for the writer; a place no writer fills (a later occurrence takes the
            // destination, and the billboards leave TexCoord2 and TexCoord3) stays 0.
            for (size_t i = 0; i < count; ++i)
                std::memset(rowBase + i * rowStride + row.offset, 0, info.rowBytes);
            row.offset += info.rowBytes;
            continue;
        }
        // Writes the first components of x, y and z for every particle. It reads row by reference,
        // so it uses the offset of the code being handled.
        const auto fill3 = [&](const float* x, const float* y, const float* z, int components) {
            for (size_t i = 0; i < count; ++i)
            {
                const float v[3] = {x != nullptr ? x[i] : 0.0f, y != nullptr ? y[i] : 0.0f, z != nullptr ? z[i] : 0.0f};
                for (int c = 0; c < components; ++c)
                    row.Put(i, c, v[c]);
            }
        };
        switch (code)
        {
            case kParticleStreamSheetFrameBlend:
            case kParticleStreamSheetFrame:
                for (size_t i = 0; i < count; ++i)
                {
                    // With a value of 0.35 and 16 frames, t is 5.6: the frame stream gets 5.6 and
                    // the blend stream 0.6.
                    const float t = values != nullptr ? values[i] * frames : 0.0f;
                    row.Put(i, 0, code == kParticleStreamSheetFrame ? t : t - std::trunc(t));
                }
                break;
            case kParticleStreamSizeX:
            case kParticleStreamSizeXY:
            case kParticleStreamSizeXYZ:
                fill3(particles.Floats(sizeX), particles.Floats(sizeY), particles.Floats(sizeZ), info.components);
                break;
            case kParticleStreamRotation: fill3(particles.Floats(kParticleRotationZ), nullptr, nullptr, 1); break;
            case kParticleStreamRotation3D:
                // Without 3D rotation x and y are written as zeros, so the stream keeps its three
                // floats and later offsets do not move.
                fill3(channel(kParticleRotationX, rotationIs3D), channel(kParticleRotationY, rotationIs3D), particles.Floats(kParticleRotationZ), 3);
                break;
            case kParticleStreamRotationSpeed:
                fill3(channel(kParticleAngularVelocityZ, particles.hasAngularVelocity), nullptr, nullptr, 1);
                break;
            case kParticleStreamRotationSpeed3D:
                fill3(channel(kParticleAngularVelocityX, particles.hasAngularVelocity && rotationIs3D),
                      channel(kParticleAngularVelocityY, particles.hasAngularVelocity && rotationIs3D),
                      channel(kParticleAngularVelocityZ, particles.hasAngularVelocity), 3);
                break;
            case kParticleStreamNormalizedAge:
                for (size_t i = 0; i < count; ++i)
                    row.Put(i, 0, ages[i] * kHundredth);
                break;
            case kParticleStreamInverseStartLifetime: fill3(particles.Floats(kParticleInvStartLifetime), nullptr, nullptr, 1); break;
            case kParticleStreamSeedRandomX:
            case kParticleStreamSeedRandomXY:
            case kParticleStreamSeedRandomXYZ:
            case kParticleStreamSeedRandomXYZW:
            case kParticleStreamAgeRandomX:
            case kParticleStreamAgeRandomXY:
            case kParticleStreamAgeRandomXYZ:
            case kParticleStreamAgeRandomXYZW:
            {
                // Relies on the age codes being numbered after all the seed codes.
                const bool byAge = code >= kParticleStreamAgeRandomX;
                for (size_t i = 0; i < count; ++i)
                {
                    // 32-bit wrap-around: the step is added as its two's complement.
                    const uint32_t base = seeds[i] + (byAge ? static_cast<uint32_t>(AgeRandomStep(ages[i])) : 0u) + kStreamRandomOffset;
                    // k starts at 0 for every width, so the X stream holds the same number as the
                    // first component of XYZW from the same family.
                    for (int k = 0; k < info.components; ++k)
                        row.Put(i, k, ParticleRandom01(base, static_cast<uint32_t>(k)));
                }
                break;
            }
            default:
            {
                // Custom data and noise: the listed components of a group, zeros without it.
                struct Group
                {
                    uint8_t first;
                    ParticleArrayId x;
                    bool present;
                };
                const Group groups[4] = {{kParticleStreamCustomData1X, kParticleCustomData1X, particles.hasCustomData[0]},
                                         {kParticleStreamCustomData2X, kParticleCustomData2X, particles.hasCustomData[1]},
                                         {kParticleStreamNoiseTotalX, kParticleNoiseAccumulatedX, particles.hasNoiseAccumulated},
                                         {kParticleStreamNoiseSampleX, kParticleNoiseSampleX, particles.hasNoiseSample}};
                for (const Group& group : groups)
                {
                    // Custom data groups have four codes, noise groups three; the test relies on
                    // the custom data codes being numbered below the noise codes.
                    const int span = group.first < kParticleStreamNoiseTotalX ? 4 : 3;
                    if (code < group.first || code >= group.first + span)
                        continue;
                    for (size_t i = 0; i < count; ++i)
                        for (int c = 0; c < info.components; ++c)
                        {
                            // Stepping from group.x relies on the array ids of a group being
                            // consecutive. An absent group never reaches the store lookup.
                            const float* array = group.present ? particles.Floats(static_cast<ParticleArrayId>(group.x + c)) : nullptr;
                            row.Put(i, c, array != nullptr ? array[i] : 0.0f);
                        }
                }
                break;
            }
        }
        // Advanced for every occurrence, so a repeated code gets its own copy of the bytes.
        row.offset += info.rowBytes;
    }
}
} // namespace morix
