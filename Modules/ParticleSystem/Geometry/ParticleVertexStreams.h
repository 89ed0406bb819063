#pragma once
// The particle vertex stream codes (ParticleVertexStreams.inc): a renderer's stream list is up to
// 45 codes ended by StreamListEnd (45), and every vertex the particle writers produce carries the
// listed streams in list order: the fixed part (position, normal when listed, colour when listed),
// then the StreamRow (the bytes of every listed code from 4 to 44, in list order, packed; a code
// listed twice takes its bytes twice), then the tangent when listed. A list whose first 45 entries
// hold no end code ends after its 45th.
//
// Pure tables; any thread.

#include <cstdint>

namespace morix
{
enum ParticleSystemVertexStream : uint8_t
{
#define MORIX_PARTICLE_VERTEX_STREAM(code, name, components, rowBytes, filler) kParticleStream##name = code,
#include "Modules/ParticleSystem/Geometry/ParticleVertexStreams.inc"
#undef MORIX_PARTICLE_VERTEX_STREAM
    kParticleStreamListEnd = 45,
};

inline constexpr int kParticleStreamCodeCount = 45;
// The most codes a list holds before its end code, and its bytes with that end code.
inline constexpr int kMaxParticleStreams = 45;
inline constexpr int kParticleStreamListBytes = 46;

enum class ParticleStreamFiller : uint8_t
{
    kFixed,
    kWriter,
    kFiller,
};

struct ParticleStreamInfo
{
    const char* name;
    // Floats of the value (the colour's four bytes count as 4 components).
    uint8_t components;
    // Bytes the code takes in the StreamRow (0 for the fixed part's codes).
    uint8_t rowBytes;
    ParticleStreamFiller filler;
};

inline constexpr ParticleStreamInfo kParticleStreamInfo[kParticleStreamCodeCount] = {
#define MORIX_PARTICLE_VERTEX_STREAM(code, name, components, rowBytes, filler) {#name, components, rowBytes, ParticleStreamFiller::k##filler},
#include "Modules/ParticleSystem/Geometry/ParticleVertexStreams.inc"
#undef MORIX_PARTICLE_VERTEX_STREAM
};

inline bool IsValidParticleStreamCode(uint32_t code) { return code < static_cast<uint32_t>(kParticleStreamCodeCount); }
} // namespace morix
