#pragma once
// The particle vertex stream codes (ParticleVertexStreams.inc): a renderer's stream list is up to
// 45 codes ended by StreamListEnd (45), and every vertex the particle writers produce carries the
// listed streams in list order: the fixed part (position, normal when listed, colour when listed),
// then the StreamRow (the bytes of every listed code from 4 to 44, in list order, packed; a code
// listed twice takes its bytes twice), then the tangent when listed. A list whose first 45 entries
// hold no end code ends after its 45th.
//
// Pure tables; any thread.

#include <cstddef>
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

class ParticleStore;

// Where the writer-filled streams of a list lie: codes 0 to 3 point at the row base when listed
// (the writers only learn that they are listed), codes 4 to 7, 10, 11, 19 and 20 at their bytes in
// particle 0's row (particle i's at that plus i rows; a code listed twice at its last place); every
// other entry is null.
struct ParticleStreamDestinations
{
    uint8_t* entries[kParticleStreamCodeCount] = {};
};

// The StreamRow bytes of a list (codes 4 to 44, each occurrence; bad codes take none).
uint32_t ComputeParticleStreamRowBytes(const uint8_t* streamList);

// Fills the rows of particles 0 .. count - 1 (particle order, not draw order), rows rowStride
// bytes apart from rowBase, code by code over all particles: sheet frames t = value * frameCount
// and t - trunc(t) (zeros without frame values), sizes from the current size when the store has
// one (y and z repeat x without per-axis size), rotation z or all three (rotationIs3D), rotation
// speeds (0 without), age * 0.01, the inverse start lifetime, seed randoms R(seed + 1068538453 + k)
// and age randoms R(seed + trunc(age * 100000) + 1068538453 + k), custom data, noise total and
// noise sample (zeros without their groups). The bytes of writer-filled codes are cleared for the
// writers to fill (those no writer fills stay 0). A code past 45 logs "Unexpected Particle System
// vertex stream (%d)" and takes no bytes.
//
// Any worker thread: reads the store, writes only the rows and the table.
void FillParticleVertexStreams(const uint8_t* streamList, uint8_t* rowBase, size_t rowStride, bool rotationIs3D, const float* frameCount,
                               const ParticleStore& particles, const float* const* frameValues, ParticleStreamDestinations& destinations);
} // namespace morix
