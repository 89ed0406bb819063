#pragma once
// WriteParticleQuads: one quad of four vertices per particle slot, for the render modes billboard,
// stretched, horizontal and vertical. Eighteen members: per level (simple, or general with pivot,
// per-axis size and sprite frames) the aligned (view, world, local), facing and velocity
// billboards with z or three-axis rotation, the stretched quad and the two flat billboards.
//
// Per group of four slots: gather (sizes from the current size when the store has one), world
// position and view depth, pivot offsets and sprite sizes (general members), the clamp by the
// camera's size limits (zero extent from age 100 on), the member's corners (top left, top right,
// bottom right, bottom left), the random flip, the sheet coordinates, then the vertices: the fixed
// 36-byte layout (position, normal, colour, u, v) or the renderer's stream layout (position,
// normal, colour, the particle's StreamRow with TexCoord0, TexCoord1 and the corner index filled
// per corner, tangent). Vertices are written for n rounded up to 4 slots: with a sort order the
// padded entries repeat, without one the slots past n are written as zeros.
//
// A job worker thread (the system's geometry job): reads the store, the snapshots, the module
// view and the scratch, writes only its vertex range; row memory up to 1984 bytes lives on the
// stack, more comes from the thread's temporary allocator.

#include <cstdint>

#include "Modules/ParticleSystem/Geometry/ParticleRenderRecords.h"
#include "Modules/ParticleSystem/Particles/ParticleTextureSheetView.h"

namespace morix
{
class ParticleStore;
struct ParticleRenderScratch;

enum class BillboardQuadRule : uint8_t
{
    kAligned,
    kFacing,
    kVelocity,
    kStretched,
    kHorizontal,
    kVertical,
};

// The member of WriteParticleQuads: its rule, its level and whether it turns about three axes.
struct BillboardQuadMember
{
    BillboardQuadRule rule = BillboardQuadRule::kAligned;
    bool general = false;
    bool threeAxis = false;
    bool valid = false;
};

// General when pivot.x^2 + pivot.y^2 + pivot.z^2 > 0.00001 (strictly), with per-axis size, or
// with the sheet module in sprite mode; then by render mode, alignment and hasRotation3D. A render
// mode that is no billboard kind gives no member (valid false).
BillboardQuadMember ChooseBillboardQuadMember(const ParticleParameterSnapshot& parameters, const ParticleStore& store,
                                              const ParticleTextureSheetView& sheet);

struct BillboardQuadInput
{
    uint8_t* vertices = nullptr;
    const ParticleRenderSnapshot* render = nullptr;
    const ParticleParameterSnapshot* parameters = nullptr;
    ParticleTextureSheetView sheet;
    const ParticleStore* store = nullptr;
    const ParticleRenderScratch* scratch = nullptr;
};

// Writes the quads of every slot through the member; the vertex range holds
// 4 * ceil(n / 4) * 4 vertices of the snapshot's stride (36 in the fixed layout).
void WriteParticleQuads(const BillboardQuadMember& member, const BillboardQuadInput& input);
} // namespace morix
