#pragma once
// Groups a canvas's sorted elements into batches (runs of one material, or one per nested
// canvas) and sub-batches (one draw call each: a run that also shares clipping, texture and
// alpha-8 form, never more than 65535 vertices), fills one shader property store per sub-batch
// from the run's first element, and writes one draw record per element for the geometry job
// (its place in the buffers, its transform and its colour multiplier: the quantised tint times
// the element's colour and group alpha, in linear space after the gamma-to-linear rule).
//
// Sub-batch records keep their property stores frame after frame; a store that someone else
// still holds is never written: a fresh one replaces it. An element of more than 65535 vertices
// fits no sub-batch: it is skipped (invalid record, no geometry) with one warning per build.
//
// Threads: any thread (a job worker); only the arguments are touched, and the property names
// are interned at load.

#include <cstddef>

#include "Foundation/Math/Color.h"
#include "Modules/UI/Batching/RenderElement.h"

namespace morix
{
// Linear colour space read from the player settings.
void BuildCanvasBatches(CanvasBatchOutput& output, const RenderElement* sorted, BatchDrawRecord* records, size_t count, const ColorRGBA& tint);
void BuildCanvasBatchesInSpace(CanvasBatchOutput& output, const RenderElement* sorted, BatchDrawRecord* records, size_t count,
                               const ColorRGBA& tint, bool linear);
} // namespace morix
