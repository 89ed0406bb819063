#pragma once
// What drawing code asks of a render texture beyond a texture's queries: its depth texture.
//
// Threads: main thread.

#include "Runtime/GraphicsAssets/Textures/Texture.h"

namespace morix
{
class RenderTexture : public Texture
{
public:
    explicit RenderTexture(MemoryLabel label)
        : Texture(label)
    {
    }

    // The device texture of its depth buffer; 0 when it has none.
    virtual uint32_t GetDepthTextureID() const = 0;
    virtual bool IsDepthTextureMultisampled() const = 0;
};
} // namespace morix
