#pragma once
// A four-channel 8-bit image as the GI data's "rgb" files hold it: an IFF container of this
// kit's own, little-endian sizes: "FORM" <size> "RGBX", then chunks of <id> <size> <bytes>:
// "HEAD" (8 bytes: width, height) before "TEXL" (width x height x 4 bytes, rows top first);
// other chunks are skipped. Load reads nothing past the FORM's size or a chunk's.

#include "PlatformLayers/Enlighten/GeoCore.h"

namespace Geo
{
// Walks the chunks of one FORM on a stream.
class IffReader
{
public:
    explicit IffReader(IGeoInputStream& stream) : m_Stream(stream) {}
    // Reads the FORM head; false unless it is a FORM of the given type.
    bool OpenForm(const char type[4]);
    // The next chunk's id and size; false at the FORM's end or on a chunk that overruns it.
    bool NextChunk(char id[4], uint32_t& size);
    bool ReadChunkData(void* destination, uint32_t size);
    bool SkipChunkData(uint32_t size);

private:
    IGeoInputStream& m_Stream;
    int64_t m_End = 0;
};

class GeoRGBXTexture
{
public:
    static GeoRGBXTexture* Create();
    // platform: the data platform code of the file (-1 for the one this kit reads). False on a
    // damaged file, reported through the error reporter; the texture is left empty then.
    bool Load(IGeoInputStream& stream, int32_t platform);
    void Release();

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    const uint8_t* GetTexels() const { return m_Texels; }

private:
    GeoRGBXTexture() = default;
    ~GeoRGBXTexture();
    void Clear();

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    uint8_t* m_Texels = nullptr;
};
} // namespace Geo
