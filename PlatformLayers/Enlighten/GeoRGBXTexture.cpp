/*
 * Decodes an RGBX image from a stream by walking the chunks of one FORM. Load takes the dimensions
 * from HEAD, then allocates and fills the texels at the first TEXL and stops there. IffReader
 * remembers only where the form ends, so each chunk's data must be read or skipped in full before
 * NextChunk is called again.
 */
#include "PlatformLayers/Enlighten/GeoRGBXTexture.h"

#include <cstring>

namespace Geo
{
bool IffReader::OpenForm(const char type[4])
{
    char id[4], formType[4];
    uint32_t size = 0;
    if (m_Stream.Read(id, 1, 4) != 4 || m_Stream.Read(&size, 4, 1) != 1 || memcmp(id, "FORM", 4) != 0 || size < 4)
        return false;
    // The size counts from here and includes the 4-byte type: a 2 x 2 image needs 4 + 16 + 24 =
    // 44, so a form at position 0 ends at 52.
    m_End = m_Stream.GetPosition() + int64_t(size);
    return m_Stream.Read(formType, 1, 4) == 4 && memcmp(formType, type, 4) == 0;
}

bool IffReader::NextChunk(char id[4], uint32_t& size)
{
    if (m_Stream.GetPosition() + 8 > m_End)
        return false;
    if (m_Stream.Read(id, 1, 4) != 4 || m_Stream.Read(&size, 4, 1) != 1)
        return false;
    // The sum is 64-bit, so a huge chunk size cannot wrap around and pass.
    return m_Stream.GetPosition() + int64_t(size) <= m_End;
}

bool IffReader::ReadChunkData(void* destination, uint32_t size) { return m_Stream.Read(destination, 1, size) == size; }

// Moves by exactly the chunk's size; odd-sized chunks have no padding byte after them.
bool IffReader::SkipChunkData(uint32_t size) { return m_Stream.Skip(int64_t(size)); }

GeoRGBXTexture* GeoRGBXTexture::Create()
{
    void* memory = GEO_ALIGNED_MALLOC(sizeof(GeoRGBXTexture), 16, "GeoRGBXTexture");
    return memory ? new (memory) GeoRGBXTexture() : nullptr;
}

GeoRGBXTexture::~GeoRGBXTexture() { Clear(); }

void GeoRGBXTexture::Clear()
{
    GEO_ALIGNED_FREE(m_Texels, "GeoRGBXTexture texels");
    m_Texels = nullptr;
    m_Width = m_Height = 0;
}

void GeoRGBXTexture::Release()
{
    this->~GeoRGBXTexture();
    GEO_ALIGNED_FREE(this, "GeoRGBXTexture");
}

bool GeoRGBXTexture::Load(IGeoInputStream& stream, int32_t platform)
{
    Clear();
    auto fail = [this](const char* what) {
        Clear();
        GeoReportError(Severity::Error, "GeoRGBXTexture::Load failed : %s", what);
        return false;
    };
    if (platform != -1 && platform != 1)
        return fail("unknown data platform");
    IffReader reader(stream);
    if (!reader.OpenForm("RGBX"))
        return fail("invalid data format");
    char id[4];
    uint32_t size = 0;
    bool haveHead = false;
    while (reader.NextChunk(id, size))
    {
        if (memcmp(id, "HEAD", 4) == 0)
        {
            int32_t head[2];
            // The 16384 limit keeps the largest texel block at 16384 x 16384 x 4 = 2^30 bytes,
            // which fits the 32-bit chunk size.
            if (size != 8 || !reader.ReadChunkData(head, 8) || head[0] <= 0 || head[1] <= 0 || head[0] > 16384 || head[1] > 16384)
                return fail("corrupt data (head)");
            m_Width = head[0];
            m_Height = head[1];
            haveHead = true;
        }
        else if (memcmp(id, "TEXL", 4) == 0)
        {
            if (!haveHead || uint64_t(size) != uint64_t(m_Width) * uint64_t(m_Height) * 4)
                return fail("corrupt data (texels disagree with the head)");
            m_Texels = static_cast<uint8_t*>(GEO_ALIGNED_MALLOC(size, 16, "GeoRGBXTexture texels"));
            if (!m_Texels || !reader.ReadChunkData(m_Texels, size))
                return fail("corrupt data (texels)");
            return stream.IsOk();
        }
        else if (!reader.SkipChunkData(size))
            return fail("corrupt data");
    }
    return fail("corrupt data (no texels)");
}
} // namespace Geo
