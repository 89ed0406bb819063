/*
 * Builds the vertices of particle trails as a run of triangle strips, either one strip per
 * particle from its ring of past positions or ribbons threaded through the particles themselves.
 * CountParticleTrailVertices gives the number to reserve and WriteParticleTrails fills that range,
 * so both must agree on which particles take part and on 2n + 2 vertices for n points. For each
 * strip the points are gathered, StripBuilder::Prepare derives normals, joins and lengths in a
 * shared buffer, and EmitTrailStrip turns them into vertices with widths and colours from
 * TrailParticleInfo. The unused rest of the range is zeroed.
 */
#include "Modules/ParticleSystem/Renderer/ParticleTrailGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/Rendering/Lines/StripBuilder.h"
#include "Runtime/Rendering/Lines/StripMath.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Modules/ParticleRecordQueries.h"
#include "Modules/ParticleSystem/Particles/ParticleRandom01.h"

namespace morix
{
namespace particle_trails
{
namespace
{
// Each offset takes a separate draw from the same particle seed, so width, trail colour and
// lifetime colour vary independently of each other.
constexpr uint32_t kWidthRandomOffset = 0u - 19123109u;
constexpr uint32_t kColorRandomOffset = 1827843104u;
constexpr uint32_t kLifetimeColorRandomOffset = 1494990940u;
// A point array of at most this many bytes lives on the stack.
constexpr size_t kStackPointBytes = 1996;

// Sorting these small records leaves the particle store in its own order; index leads back to the
// particle.
struct RibbonSortEntry
{
    uint32_t index;
    float ageKey;
    uint32_t group;
};

// Comparing the bits as unsigned integers orders non-negative floats as their values do, and still
// gives a consistent order for NaN, which a plain float comparison would not and std::sort
// requires. Values with the sign bit set sort after all others.
uint32_t RibbonKeyBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// The + 1 makes 255 neutral without a division: 200 * 256 >> 8 is 200, while 128 with 128 gives
// 128 * 129 >> 8 = 64. A factor of 0 always gives 0.
ColorRGBA32 ModulateTrailColor(ColorRGBA32 a, ColorRGBA32 b)
{
    return ColorRGBA32(static_cast<uint8_t>((a.r * (b.r + 1u)) >> 8), static_cast<uint8_t>((a.g * (b.g + 1u)) >> 8),
                       static_cast<uint8_t>((a.b * (b.b + 1u)) >> 8), static_cast<uint8_t>((a.a * (b.a + 1u)) >> 8));
}

// The ring of particle i is usable: its start and count within the ring length.
bool TrailRingIsSound(const ParticleStore& store, size_t i)
{
    // A ring length of 0 fails as well, since no start lies below it, which keeps the modulo in
    // WriteParticleRingTrails from dividing by zero.
    const uint64_t ring = store.GetTrailPointsPerParticle();
    return store.TrailStart()[i] < ring && store.TrailCount()[i] <= ring;
}

// Fillers all lie on one point, so the triangles between them, and those shared with a strip's
// doubled end, have no area. Callers write them in even numbers, which keeps the winding of the
// strips that follow.
void WriteTrailFiller(uint8_t*& cursor, const Matrix4x4f& output, bool lit)
{
    const Float4 origin{0.0f, 0.0f, 0.0f, 1.0f};
    const ColorRGBA32 white(255, 255, 255, 255);
    if (lit)
        WriteStripVertexLit(cursor, output, origin, white, 0.0f, 0.0f, Vector2f(0.0f, 0.0f));
    else
        WriteStripVertex(cursor, output, origin, white, 0.0f, 0.0f);
}

// The first and last points write three vertices and the others two, so n points give 2n + 2; four
// points give 3 + 2 + 2 + 3 = 10. At least two points are needed, because a single one would take
// only the first-point branch.
template<bool kLit>
void EmitTrailPointOf(uint64_t k, uint8_t*& cursor, const Matrix4x4f& output, const StripBuildBuffer& buffer, float width, float u,
                      ColorRGBA32 color)
{
    const uint64_t n = buffer.pointCount;
    const Float4& p = buffer.points[k];
    // Entry i belongs to the segment that ends at point i, so the first point borrows normals[1]
    // and the last uses normals[n - 1].
    const Vector2f& normal = buffer.normals[std::min(k + 1, n - 1)];
    const float h = width * 0.5f;
    const auto write = [&](const Float4& at, float v) {
        if constexpr (kLit)
            WriteStripVertexLit(cursor, output, at, color, u, v, normal);
        else
            WriteStripVertex(cursor, output, at, color, u, v);
    };
    if (k > 0 && k + 1 < n)
    {
        // Joins exist for interior points alone, hence point 1 reads joins[0].
        const Vector2f& join = buffer.joins[k - 1];
        write(StripOffsetXY(p, join, -h), 1.0f);
        write(StripOffsetXY(p, join, h), 0.0f);
        return;
    }
    // The first vertex is doubled so that the triangles linking the previous strip to this one
    // collapse to lines.
    if (k == 0)
    {
        write(StripOffsetXY(p, normal, h), 1.0f);
        write(StripOffsetXY(p, normal, h), 1.0f);
        write(StripOffsetXY(p, normal, -h), 0.0f);
        return;
    }
    // The last vertex is doubled for the same reason, towards the strip that follows.
    write(StripOffsetXY(p, normal, h), 1.0f);
    write(StripOffsetXY(p, normal, -h), 0.0f);
    write(StripOffsetXY(p, normal, -h), 0.0f);
}

// The n prepared points of one strip, point k with the info infos[k] (one info for all when
// shared).
void EmitTrailStrip(uint8_t*& cursor, const ParticleTrailJobRecord& record, const StripBuildBuffer& buffer, float total,
                    ParticleTrailTextureMode textureMode, const TrailParticleInfo* infos, bool shared, bool lit)
{
    const uint64_t n = buffer.pointCount;
    const float reciprocalTotal = 1.0f / total;
    // Needs n of at least 2; the ring path has a head and one or more points, and the ribbon path
    // replaces shorter pieces with fillers.
    const float reciprocalIndex = 1.0f / static_cast<float>(n - 1);
    float running = 0.0f;
    for (uint64_t k = 0; k < n; ++k)
    {
        // The length at k is that of the segment leading to point k, so running is the distance
        // from the first point.
        if (k > 0)
            running += buffer.segmentLengths[k];
        float t;
        float u;
        // t places the point on the width and colour curves, u on the texture. With segments of
        // length 1 and 3, the middle point has t = 0.25 with u = 1 when tiled, t = u = 0.5 when
        // distributed, t = 0.5 with u = 1 when repeated, and t = u = 0.25 by default.
        switch (textureMode)
        {
            case kParticleTrailTextureTile:
                t = running * reciprocalTotal;
                u = running;
                break;
            case kParticleTrailTextureDistributePerSegment:
                t = static_cast<float>(k) * reciprocalIndex;
                u = t;
                break;
            case kParticleTrailTextureRepeatPerSegment:
                t = static_cast<float>(k) * reciprocalIndex;
                u = static_cast<float>(k);
                break;
            default:
                t = running * reciprocalTotal;
                u = t;
                break;
        }
        // Rounding of the summed lengths can push t slightly past 1, outside the range of the
        // curves.
        const float position = std::clamp(t, 0.0f, 1.0f);
        // A ring trail has one particle's info for its whole length, while a ribbon takes each
        // point's from the particle there, so width and colour change along it.
        const TrailParticleInfo& info = infos[shared ? 0 : k];
        const float width = info.widthOverTrail->Evaluate(position, info.widthRandom) * info.width;
        const ColorRGBA32 color = ModulateTrailColor(info.colorOverTrail->Evaluate32(position, info.colorRandom), info.color);
        if (lit)
            EmitTrailPointLit(k, cursor, record.output, buffer, width, u, color);
        else
            EmitTrailPoint(k, cursor, record.output, buffer, width, u, color);
    }
}

// Falls back to 1 for infinity and NaN, such as the square root of a negative product, which would
// otherwise spoil the width of the whole ribbon.
float SafeTrailMultiplier(float value) { return std::isfinite(value) ? value : 1.0f; }

// The ribbons' width factor G: 1, or with sizeAffectsWidth the largest start size.
float RibbonSizeFactor(const ParticleSystemModules& modules, const ParticleStore& store, bool meshMode)
{
    if (!modules.trail.sizeAffectsWidth)
        return 1.0f;
    // The top of the range stands for all particles, since a ribbon is prepared with a single
    // width.
    const float x = modules.initial.startSize.GetValueRange().max;
    if (!store.has3DSize)
        return SafeTrailMultiplier(x);
    const float y = modules.initial.startSizeY.GetValueRange().max;
    if (!meshMode)
        return SafeTrailMultiplier(std::sqrt(x * y));
    // The mean is geometric: sizes 1, 2 and 4 give the cube root of 8, which is 2. Without meshes
    // only x and y count.
    const float z = modules.initial.startSizeZ.GetValueRange().max;
    return SafeTrailMultiplier(std::cbrt(x * y * z));
}
} // namespace
} // namespace particle_trails

using namespace particle_trails;

void EmitTrailPoint(uint64_t k, uint8_t*& cursor, const Matrix4x4f& output, const StripBuildBuffer& buffer, float width, float u,
                    ColorRGBA32 color)
{
    EmitTrailPointOf<false>(k, cursor, output, buffer, width, u, color);
}

void EmitTrailPointLit(uint64_t k, uint8_t*& cursor, const Matrix4x4f& output, const StripBuildBuffer& buffer, float width, float u,
                       ColorRGBA32 color)
{
    EmitTrailPointOf<true>(k, cursor, output, buffer, width, u, color);
}

void ComputeTrailParticleInfo(TrailParticleInfo& info, const ParticleStore& store, size_t index, const ParticleTrailJobRecord& record,
                              float scale)
{
    const ParticleSystemModules& modules = *record.modules;
    const TrailModule& trail = modules.trail;
    // These point into the record's modules, so the info must not outlive them.
    info.widthOverTrail = &trail.widthOverTrail;
    info.colorOverTrail = &trail.colorOverTrail;
    ParticleSystemParticle particle;
    if (store.GetParticles(&particle, 1, static_cast<int32_t>(index)) != 1)
        return;
    float size = 1.0f;
    if (trail.sizeAffectsWidth)
    {
        // The current size is used when the store keeps one, otherwise the size at birth. Both
        // flag and array are checked before the array is read.
        const bool current = store.hasSizeScale && store.HasArray(kParticleSizeScaleX);
        const float x = store.Floats(current ? kParticleSizeScaleX : kParticleStartSizeX)[index];
        size = x;
        if (store.has3DSize)
        {
            const float* ys = store.Floats(current ? kParticleSizeScaleY : kParticleStartSizeY);
            const float* zs = store.Floats(current ? kParticleSizeScaleZ : kParticleStartSizeZ);
            // A missing axis array falls back to x, which makes the particle uniform on that axis.
            const float y = ys != nullptr ? ys[index] : x;
            const float z = zs != nullptr ? zs[index] : x;
            // Follows the same means as RibbonSizeFactor, so the prepared and the drawn widths of
            // a ribbon agree in kind.
            size = record.meshMode ? std::cbrt(x * y * z) : std::sqrt(x * y);
        }
    }
    // This is only the base width; EmitTrailStrip multiplies it by the curve along the trail.
    info.width = size * scale;
    const uint32_t seed = particle.randomSeed;
    info.widthRandom = ParticleRandom01(seed, kWidthRandomOffset);
    info.colorRandom = ParticleRandom01(seed, kColorRandomOffset);
    const ParticleRecordView view{particle.velocity, particle.moduleVelocity, seed, particle.remainingLifetime, particle.startLifetime};
    // Without inheritance white is the base, which leaves the lifetime colour unchanged when
    // modulated.
    const ColorRGBA32 base =
        trail.inheritParticleColor ? GetParticleCurrentColor(modules, view, particle.color) : ColorRGBA32(255, 255, 255, 255);
    const float age = RecordNormalizedAge(view);
    info.color = ModulateTrailColor(base, trail.colorOverLifetime.Evaluate32(age, ParticleRandom01(seed, kLifetimeColorRandomOffset)));
}

uint64_t CountParticleTrailVertices(const ParticleStore& store, const TrailModule& trail)
{
    const uint64_t n = store.GetCount();
    if (trail.mode == kParticleTrailRibbon)
    {
        // Without this the formula below would reserve two vertices per ribbon for nothing, as the
        // writer emits no fillers when there are no particles.
        if (n == 0)
            return 0;
        // Each ribbon costs 2 vertices beyond the 2 per particle. Five particles in two ribbons
        // make strips of 3 and 2 points, 8 + 6 = 14 vertices, which is 2 * (2 + 5).
        const uint64_t vertices = 2 * (static_cast<uint64_t>(std::max(trail.ribbonCount, 1)) + n);
        // Every change of group starts another piece with 2 extra vertices. At worst each particle
        // is its own piece of 4, which the doubled count covers.
        return trail.splitSubEmitterRibbons ? 2 * vertices : vertices;
    }
    if (store.TrailHead() == nullptr || store.TrailPoints() == nullptr)
        return 0;
    uint64_t vertices = 0;
    // Particles past the trail capacity have no ring; WriteParticleTrails applies the same limit.
    const size_t count = std::min<size_t>(store.GetCount(), static_cast<size_t>(store.GetTrailCapacity()));
    // The test must match the one in WriteParticleRingTrails. A ring of c points plus the head
    // makes c + 1 points, so 2 * (c + 2) vertices.
    for (size_t i = 0; i < count; ++i)
        if (store.TrailCount()[i] != 0 && TrailRingIsSound(store, i))
            vertices += 2 * (store.TrailCount()[i] + 2);
    return vertices;
}

namespace
{
// One strip a particle: its ring of points, newest first, after its head. True when the
// vertices ran out before the last particle.
bool WriteParticleRingTrails(const ParticleTrailJobRecord& record, const ParticleStore& store, const TrailModule& trail, size_t count,
                             uint64_t ring, float scale, StripBuildBuffer& buffer, Vector3f* points, uint8_t*& cursor, uint8_t* const end,
                             uint32_t stride, bool lit)
{
    bool overflowed = false;
    const float* px = store.Floats(kParticlePositionX);
    const float* py = store.Floats(kParticlePositionY);
    const float* pz = store.Floats(kParticlePositionZ);
    const float* ages = store.Floats(kParticleAgePercent);
    for (size_t i = 0; i < count; ++i)
    {
        const uint64_t c = store.TrailCount()[i];
        if (c == 0 || !TrailRingIsSound(store, i))
            continue;
        const uint64_t pointCount = c + 1;
        // The whole strip is checked before any of it is written, so a shortage drops complete
        // trails and never leaves half of one.
        if (static_cast<uint64_t>(end - cursor) < static_cast<uint64_t>(stride) * 2 * (pointCount + 1))
        {
            overflowed = true;
            break;
        }
        const ParticleTrailPoint* base = store.TrailPoints() + i * ring;
        // The ring is read from its oldest point and stored backwards, leaving index 0 for the
        // head. With ring length 4, start 3 and c = 2, slots 3 and 0 go to points[2] and
        // points[1].
        for (uint64_t k = 0; k < c; ++k)
            points[pointCount - 1 - k] = base[(store.TrailStart()[i] + k) % ring].position;
        Vector3f head(px[i], py[i], pz[i]);
        // Past 100 percent of its age the head is placed on the newest ring point, so the first
        // segment has no length; otherwise the position is brought into world space.
        if (record.headTransform)
            head = ages[i] > 100.0f ? points[1] : record.localToWorld.MultiplyPoint3(head);
        points[0] = head;
        TrailParticleInfo info;
        ComputeTrailParticleInfo(info, store, i, record, scale);
        // The buffer is reused from strip to strip, so its description is set again before each
        // Prepare.
        buffer.pointCount = pointCount;
        buffer.cornerVertexCount = 0;
        buffer.capVertexCount = 0;
        buffer.alignment = 0;
        buffer.loop = false;
        Float4 total;
        StripBuilder::Prepare(buffer, total, record.stripSpace, points, info.width);
        EmitTrailStrip(cursor, record, buffer, total[0], static_cast<ParticleTrailTextureMode>(trail.textureMode), &info, true, lit);
    }
    return overflowed;
}

// The ribbons: the particles sorted by group and age, every ribbonCount-th one a point of the
// same ribbon. True when the vertices ran out before the last ribbon.
bool WriteRibbonTrails(const ParticleTrailJobRecord& record, const ParticleStore& store, const TrailModule& trail, size_t n, float scale,
                       StripBuildBuffer& buffer, Vector3f* points, TrailParticleInfo* infos, uint8_t*& cursor, uint8_t* const end,
                       uint32_t stride, bool lit)
{
    bool overflowed = false;
    // If the allocation fails nothing is written and no overflow is reported; the caller then
    // zeroes the whole range.
    RibbonSortEntry* entries = static_cast<RibbonSortEntry*>(MORIX_MALLOC_ALIGNED(kMemTempAlloc, n * sizeof(RibbonSortEntry), 16));
    if (entries != nullptr)
    {
        const float* ages = store.Floats(kParticleAgePercent);
        const float* inverse = store.Floats(kParticleInvStartLifetime);
        // Null groups turn splitting off, and all entries then share group 0 and sort by age
        // alone.
        const uint32_t* groups = trail.splitSubEmitterRibbons && store.hasRibbonGroup ? store.Words(kParticleRibbonGroup) : nullptr;
        // Age percent over inverse start lifetime is proportional to elapsed time, so particles of
        // different lifetimes compare correctly: 50 percent of 2 seconds and 25 percent of 4
        // seconds both give 100.
        for (size_t i = 0; i < n; ++i)
            entries[i] = RibbonSortEntry{static_cast<uint32_t>(i), ages[i] / inverse[i], groups != nullptr ? groups[i] : 0u};
        // Groups must be contiguous for the splitting below, so they come before age. Entries
        // equal in both have no fixed order.
        std::sort(entries, entries + n, [](const RibbonSortEntry& a, const RibbonSortEntry& b) {
            return a.group != b.group ? a.group < b.group : RibbonKeyBits(a.ageKey) < RibbonKeyBits(b.ageKey);
        });
        // One width for the preparation of every ribbon; the drawn width still comes from each
        // point's info.
        const float w0 = RibbonSizeFactor(*record.modules, store, record.meshMode) * scale * trail.widthOverTrail.scalar;
        const float* px = store.Floats(kParticlePositionX);
        const float* py = store.Floats(kParticlePositionY);
        const float* pz = store.Floats(kParticlePositionZ);
        const size_t ribbonCount = static_cast<size_t>(std::max(trail.ribbonCount, 1));
        for (size_t r = 0; r < ribbonCount && !overflowed; ++r)
        {
            size_t at = r;
            // Happens when there are more ribbons than particles. Two fillers match the 2 * 0 + 2
            // vertices that were reserved for an empty ribbon.
            if (at >= n)
            {
                if (static_cast<size_t>(end - cursor) < 2 * stride)
                {
                    overflowed = true;
                    break;
                }
                WriteTrailFiller(cursor, record.output, lit);
                WriteTrailFiller(cursor, record.output, lit);
                continue;
            }
            while (at < n && !overflowed)
            {
                // One piece: to the end of the ribbon, or to a change of group when split.
                size_t m = 0;
                size_t next = at;
                // Ribbons are interleaved in the sorted list: with 7 entries and 3 ribbons, ribbon
                // 0 takes entries 0, 3 and 6, and ribbon 1 takes 1 and 4.
                while (next < n)
                {
                    const RibbonSortEntry& entry = entries[next];
                    points[m] = Vector3f(px[entry.index], py[entry.index], pz[entry.index]);
                    ComputeTrailParticleInfo(infos[m], store, entry.index, record, scale);
                    ++m;
                    const size_t successor = next + ribbonCount;
                    next = successor;
                    // next has already moved on, so the following piece starts at the particle of
                    // the new group and no segment joins the two.
                    if (groups != nullptr && successor < n && entries[successor].group != entry.group)
                        break;
                }
                at = next;
                if (static_cast<uint64_t>(end - cursor) < static_cast<uint64_t>(stride) * (2 * m + 2))
                {
                    overflowed = true;
                    break;
                }
                // One point has no segment and no direction, and would make EmitTrailStrip divide
                // by n - 1 = 0. Its 4 vertices are still filled, keeping to 2m + 2.
                if (m <= 1)
                {
                    for (size_t k = 0; k < 2 * m + 2; ++k)
                        WriteTrailFiller(cursor, record.output, lit);
                    continue;
                }
                buffer.pointCount = m;
                buffer.cornerVertexCount = 0;
                buffer.capVertexCount = 0;
                buffer.alignment = 0;
                buffer.loop = false;
                Float4 total;
                StripBuilder::Prepare(buffer, total, record.stripSpace, points, w0);
                EmitTrailStrip(cursor, record, buffer, total[0], static_cast<ParticleTrailTextureMode>(trail.textureMode), infos, false,
                               lit);
            }
        }
        MORIX_FREE(kMemTempAlloc, entries);
    }
    return overflowed;
}
} // namespace

// The caller's array must hold vertexCount vertices of the stride chosen below by
// generateLightingData. The result includes fillers but not the zeroed tail.
uint32_t WriteParticleTrails(ParticleTrailJobRecord& record, uint8_t* vertices, uint32_t vertexCount)
{
    if (record.store == nullptr || record.modules == nullptr || vertices == nullptr || vertexCount == 0)
        return 0;
    const ParticleStore& store = *record.store;
    const TrailModule& trail = record.modules->trail;
    const bool lit = trail.generateLightingData;
    const uint32_t stride = lit ? kStripVertexLitSize : kStripVertexSize;
    uint8_t* const end = vertices + static_cast<size_t>(stride) * vertexCount;
    uint8_t* cursor = vertices;
    const Vector3f& e = record.emitterScale;
    // The emitter's three scales become one width factor: (2, -2, 2) gives 2, because mirroring
    // must not make widths negative.
    const float scale = std::cbrt(std::fabs(e.x * e.y * e.z));
    const size_t n = store.GetCount();
    const bool ribbons = trail.mode == kParticleTrailRibbon;
    const size_t count = ribbons ? n : std::min<size_t>(n, static_cast<size_t>(store.GetTrailCapacity()));
    const uint64_t ring = store.GetTrailPointsPerParticle();
    // Ribbons need no ring storage, so only ring trails stop here. The range is cleared because
    // stale vertices in it would be drawn.
    if (!ribbons && (store.TrailHead() == nullptr || store.TrailPoints() == nullptr || ring == 0))
    {
        std::memset(vertices, 0, static_cast<size_t>(end - vertices));
        return 0;
    }

    // The largest strip: a ring and its head, or every particle of a ribbon.
    const uint64_t largest = ribbons ? std::max<uint64_t>(n, 2) : ring + 1;
    // Points are sized once for the largest strip and overwritten by each one; ribbons also keep
    // an info per point.
    const size_t pointBytes = static_cast<size_t>(largest) * (sizeof(Vector3f) + (ribbons ? sizeof(TrailParticleInfo) : 0));
    alignas(16) uint8_t stackPoints[kStackPointBytes];
    // heap stays null for small arrays, so the check below compares the size again to tell that
    // case from a failed allocation.
    uint8_t* heap = pointBytes > kStackPointBytes ? static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(kMemTempAlloc, pointBytes, 16)) : nullptr;
    uint8_t* memory = heap != nullptr ? heap : stackPoints;
    StripBuildBuffer buffer;
    if ((pointBytes > kStackPointBytes && heap == nullptr) || !buffer.Allocate(largest))
    {
        if (heap != nullptr)
            MORIX_FREE(kMemTempAlloc, heap);
        std::memset(vertices, 0, static_cast<size_t>(end - vertices));
        return 0;
    }
    // The ribbons' infos first, where their alignment holds, then the points.
    TrailParticleInfo* infos = ribbons ? reinterpret_cast<TrailParticleInfo*>(memory) : nullptr;
    // The infos take up room for largest entries, not for the current piece, so this start holds
    // for all ribbons.
    Vector3f* points = reinterpret_cast<Vector3f*>(memory + (ribbons ? largest * sizeof(TrailParticleInfo) : 0));
    bool overflowed = false;

    if (!ribbons)
        overflowed = WriteParticleRingTrails(record, store, trail, count, ring, scale, buffer, points, cursor, end, stride, lit);
    else if (n > 0)
        overflowed = WriteRibbonTrails(record, store, trail, n, scale, buffer, points, infos, cursor, end, stride, lit);
    buffer.Free();
    if (heap != nullptr)
        MORIX_FREE(kMemTempAlloc, heap);
    // The flag lives in the record, which limits the message to once for as long as that record
    // keeps it.
    if (overflowed && !record.reported)
    {
        record.reported = true;
        MORIX_LOG_ERROR("Particle trails hold more points than their vertices were reserved for; some trails are not drawn this frame");
    }
    // Taken before the tail is cleared, from how far the cursor has moved.
    const uint32_t written = static_cast<uint32_t>((cursor - vertices) / stride);
    // What was not written draws nothing.
    std::memset(cursor, 0, static_cast<size_t>(end - cursor));
    return written;
}
} // namespace morix
