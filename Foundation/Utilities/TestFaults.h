#pragma once
// Faults the end-to-end tests plant in the engine's own decisions, to see that a check of the
// drawn picture notices them. They exist in builds with tests only (MORIX_TEST_FAULTS); in
// other builds TestFaultTakesEffect is a constant false and the code it guards compiles away.
// The player plants them from its environment before the first scene loads
// (Player/PlayerTestFaults.h); the code that takes the decision asks
// TestFaultTakesEffect, which logs "Test fault <name> takes effect" the first time it answers
// true.
//
// Any thread.

#include <cstdint>

namespace morix
{
enum TestFault : uint32_t
{
    // A sliced sprite renderer draws its sprite stretched over its size, its borders not kept.
    kTestFaultSlicedSpriteStretched = 1u << 0,
    // The sorting group is ignored: its members sort singly, by their own orders.
    kTestFaultSortingGroupIgnored = 1u << 1,
    // A tilemap counts its rows from the top of its bounds down.
    kTestFaultTileRowsFromTop = 1u << 2,
    // A script's text (the text generator's binding) is laid out a line lower than its rect puts it.
    kTestFaultCanvasTextLineLower = 1u << 3,
    // The GUI holds each style background back and draws it after the next content that draws a
    // text or an image, so that a label comes out under the box drawn before it.
    kTestFaultGUILabelBeforeBox = 1u << 4,
    // A looping movie's decoder sleeps 200 ms at each rewind: its sound must play on meanwhile.
    kTestFaultMovieRewindStall = 1u << 5,
    // A particle system's colour over lifetime takes its gradient's colour keys in reverse order.
    kTestFaultParticleColourKeysReversed = 1u << 6,
    // The text layout moves the pen one unit further than each glyph's advance.
    kTestFaultGlyphAdvanceWider = 1u << 7,
    // A terrain's loaded heights stand 1.1 times as tall (drawn, sampled and collided with).
    kTestFaultTerrainHeightsTaller = 1u << 16,
    // A terrain's first two texture layers draw each other's texture.
    kTestFaultTerrainLayersSwapped = 1u << 17,
    // A terrain's trees turn into billboards at twice their billboard distance.
    kTestFaultTreeBillboardDistanceDoubled = 1u << 18,
    // The run-time navigation build erodes nothing: its walkable radius is taken as 0 cells.
    kTestFaultNavMeshWalkableRadiusZero = 1u << 20,
    // The tile writer gives a polygon edge on the tile's +x side the -x side's code and back.
    kTestFaultNavMeshBorderSidesSwapped = 1u << 21,
    // A navigation agent's transform is placed its base offset below the crowd's position.
    kTestFaultAgentBaseOffsetNegated = 1u << 22,
    // A web request redirected by a 307 sends its next hop without its body.
    kTestFaultRedirect307DropsBody = 1u << 24,
    // An asset bundle's download handler never looks in the download cache.
    kTestFaultBundleCacheSkipped = 1u << 25,
    // A script download handler drops the body's last write from its ring.
    kTestFaultScriptHandlerDropsLastChunk = 1u << 26,
    // A web request goes out without its "X-Morix-Version" header.
    kTestFaultVersionHeaderLeftOut = 1u << 27,
    // A state-update channel delivers a state older than the last it delivered instead of dropping it.
    kTestFaultStateUpdateOlderDelivered = 1u << 29,
    // Every tenth acknowledgement section the transport writes is lost: the receipts taken since
    // the section before are left out of it and forgotten, so their senders resend them.
    kTestFaultAckSectionsDropped = 1u << 30,
};

struct TestFaultName
{
    TestFault fault;
    const char* name;
};
// Every fault by the name the player's environment gives it.
inline constexpr TestFaultName kTestFaultNames[] = {
    {kTestFaultSlicedSpriteStretched, "sliced-sprite-stretched"},
    {kTestFaultSortingGroupIgnored, "sorting-group-ignored"},
    {kTestFaultTileRowsFromTop, "tile-rows-from-top"},
    {kTestFaultCanvasTextLineLower, "canvas-text-line-lower"},
    {kTestFaultGUILabelBeforeBox, "gui-label-before-box"},
    {kTestFaultMovieRewindStall, "movie-rewind-stall"},
    {kTestFaultParticleColourKeysReversed, "particle-colour-keys-reversed"},
    {kTestFaultGlyphAdvanceWider, "glyph-advance-wider"},
    {kTestFaultTerrainHeightsTaller, "terrain-heights-taller"},
    {kTestFaultTerrainLayersSwapped, "terrain-layers-swapped"},
    {kTestFaultTreeBillboardDistanceDoubled, "tree-billboard-distance-doubled"},
    {kTestFaultNavMeshWalkableRadiusZero, "navmesh-walkable-radius-zero"},
    {kTestFaultNavMeshBorderSidesSwapped, "navmesh-border-sides-swapped"},
    {kTestFaultAgentBaseOffsetNegated, "agent-base-offset-negated"},
    {kTestFaultRedirect307DropsBody, "redirect-307-drops-body"},
    {kTestFaultBundleCacheSkipped, "bundle-cache-skipped"},
    {kTestFaultScriptHandlerDropsLastChunk, "script-handler-drops-last-chunk"},
    {kTestFaultVersionHeaderLeftOut, "version-header-left-out"},
    {kTestFaultStateUpdateOlderDelivered, "state-update-older-delivered"},
    {kTestFaultAckSectionsDropped, "ack-sections-dropped"},
};

#if MORIX_TEST_FAULTS
// Adds the faults of the mask to the planted ones (none are planted at start).
void PlantTestFaults(uint32_t faults);
// Removes every planted fault and forgets which ones have logged.
void ClearTestFaults();
// True when the fault is planted; the first true answer of each fault is logged.
bool TestFaultTakesEffect(TestFault fault);
#else
inline void PlantTestFaults(uint32_t) {}
inline void ClearTestFaults() {}
constexpr bool TestFaultTakesEffect(TestFault) { return false; }
#endif
} // namespace morix
