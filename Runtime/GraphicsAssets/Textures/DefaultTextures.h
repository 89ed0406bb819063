#pragma once
// The texture a program binds where its property has none: one per texture dimension (and a
// multisampled one for 2D), as the built-in textures register them once they exist. Until a
// dimension has one, its binding names texture id 0 with that dimension, which a device binds
// as no texture.
//
// Threads: set on the main thread while textures start and stop; read by any thread that
// writes value blobs.

#include <cstdint>

#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"

namespace morix
{
// None, any and dimensions outside 2 to 6 answer the 2D default.
const TextureBinding& GetDefaultTextureForDimension(int32_t dimension, bool multisampled);
// Registers (or, with id 0, forgets) the default texture of a dimension.
void SetDefaultTextureForDimension(int32_t dimension, bool multisampled, int32_t textureId);
} // namespace morix
