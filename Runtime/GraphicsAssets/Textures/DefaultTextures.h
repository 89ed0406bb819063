#pragma once
// The texture a program binds where its property has none: one default record per texture
// dimension (0 none to 6 cube array) and one record for multisampled samplers. Every record
// starts as {no texture, dimension 0, accepts any, 0, 0, no default name}; the built-in
// textures (BuiltinTextures.h) fill them once they exist and reset the seven per-dimension ones
// at their clean-up. The multisampled record then names the 2D default.
//
// Threads: set on the main thread while textures start and stop; read by any thread that
// writes value blobs.

#include <cstdint>

#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"

namespace morix
{
// The record of the dimension, or the multisampled record when multisampled is set. A
// dimension outside 0 to 6 answers the record of "none" (no texture).
const TextureBinding& GetDefaultTextureForDimension(int32_t dimension, bool multisampled);
// Sets the texture id of a dimension's record (or of the multisampled one) and, for an id,
// the dimension it holds; id 0 forgets the texture.
void SetDefaultTextureForDimension(int32_t dimension, bool multisampled, int32_t textureId);
// Fills record d with the id of its texture and dimension d, and the multisampled record with
// the 2D texture, checking each against the dimension it requires.
void AssignDefaultTextureRecords(const int32_t (&textureIds)[kTexDimCount]);
// The seven per-dimension records back to their start; the multisampled record is kept.
void ResetDefaultTextureRecords();

// Stores a texture and its dimension in a binding that requires `required` (1 any), with the
// error "Error assigning %s texture to %s texture property '%s': Dimensions must match" when
// the two differ; the assignment is made anyway and the binding's two flags are cleared. An
// absent texture (id 0, dimension 0) is not checked.
void AssignTextureToBinding(int32_t& textureId, int32_t& dimension, int32_t required, int32_t& xrUsage, int32_t& multisampled,
                            int32_t newTextureId, int32_t newDimension, const char* propertyName);
} // namespace morix
