#pragma once
// The full path from a system's surfaces to the solver's input: the albedo and emission of every
// renderer of the system drawn through the meta pass at twice the system's albedo resolution,
// dilated inside its charts and halved (GIMetaPass.h), kept as the system's albedo and emissive
// textures and made into the kit's albedo and emissive buffers. The manager's frame step then
// hands the buffers to the solver (RealtimeGIManager::ApplyAlbedo).
//
// Threads: main thread.

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
struct Hash128;
class EnlightenSceneMapping;
class RadiosityData;
struct GIMetaObject;

// The system's renderers as meta objects appended to the list, in the mapping's order, each at
// its rectangle within the system; a terrain chunk's rectangle composed with the terrain's
// "m_ChunkDynamicUVST" and its place in the terrain's texture space from the mapping (both only
// with the terrain module).
void BuildSystemMetaObjects(const Hash128& systemGuid, const EnlightenSceneMapping& mapping, dynamic_array<GIMetaObject>& objects);

// The system of that GUID, whose data the caller found (null: none). False, without a message
// of its own, without the data, a buffer, or when the drawing or a kit call fails. Without
// emission the emissive texture is zeroed.
bool ExtractAndApplySystemAlbedo(RadiosityData* data, const Hash128& systemGuid, const EnlightenSceneMapping& mapping, bool withEmission);
} // namespace morix
