#pragma once
// The full path from a system's surfaces to the solver's input: the albedo and emission of every
// renderer of the system drawn through the meta pass at twice the system's albedo resolution,
// dilated inside its charts and halved (GIMetaPass.h), kept as the system's albedo and emissive
// textures and made into the kit's albedo and emissive buffers. The manager's frame step then
// hands the buffers to the solver (RealtimeGIManager::ApplyAlbedo).
//
// Threads: main thread.

namespace morix
{
struct Hash128;
class EnlightenSceneMapping;
class RadiosityData;

// The system of that GUID, whose data the caller found (null: none). False, without a message
// of its own, without the data, a buffer, or when the drawing or a kit call fails. Without
// emission the emissive texture is zeroed.
bool ExtractAndApplySystemAlbedo(RadiosityData* data, const Hash128& systemGuid, const EnlightenSceneMapping& mapping, bool withEmission);
} // namespace morix
