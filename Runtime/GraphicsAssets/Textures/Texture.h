#pragma once
// What drawing code asks of a texture when it binds one to a shader property: the device
// texture ids, sizes, dimension and the settings shaders see beside the texels. Only the
// queries; the texture classes implement them.
//
// Threads: main thread, like the textures themselves.

#include <cstdint>

#include "Runtime/GraphicsAssets/Formats/TextureDimension.h"

namespace morix
{
class Texture
{
public:
    virtual ~Texture() = default;

    // The device texture id fixed at construction; 0 for none.
    virtual uint32_t GetTextureID() const = 0;
    // The id the texture presents for drawing (a 2D texture may have moved to a second one).
    virtual uint32_t GetActiveTextureID() const = 0;
    // True while the texture must not be bound (a memoryless render texture, for one).
    virtual bool IsUnbindable() const = 0;
    virtual bool IsBoundMultisampled() const = 0;
    virtual TextureDimension GetDimension() const = 0;
    virtual int32_t GetXRUsage() const = 0;
    // The size used with the device texture id, and the size of the texture's data.
    virtual int32_t GetBindWidth() const = 0;
    virtual int32_t GetBindHeight() const = 0;
    virtual int32_t GetDataWidth() const = 0;
    virtual int32_t GetDataHeight() const = 0;
    virtual float GetTexelSizeX() const = 0;
    virtual float GetTexelSizeY() const = 0;
    // The usage mode of the texels and the value SetColorSpaceMode stored.
    virtual int32_t GetUsageMode() const = 0;
    virtual int32_t GetColorSpaceMode() const = 0;
};
} // namespace morix
