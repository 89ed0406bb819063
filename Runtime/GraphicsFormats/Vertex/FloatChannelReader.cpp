/*
 * Sets up a strided view of one channel's floats, pointing either into the vertex block or into a
 * converted copy that the reader owns.
 */
#include "Runtime/GraphicsFormats/Vertex/FloatChannelReader.h"

namespace morix
{
bool IsFloatChannelOfDimension(const VertexData& data, int channel, uint8_t dimension)
{
    const ChannelInfo& info = data.GetChannel(channel);
    return info.format == kVertexFormatFloat && info.dimension >= dimension;
}

FloatChannelReader::FloatChannelReader(const VertexData& data, int channel, uint8_t dimension) : m_Converted(kMemTempAlloc)
{
    // Returning here or after a failed resize below leaves the count at 0, so no index is valid
    // for Get.
    if (!data.HasChannel(channel) || data.GetDataPtr() == nullptr || dimension == 0 || dimension > 4)
        return;
    const uint32_t count = data.GetVertexCount();
    if (IsFloatChannelOfDimension(data, channel, dimension))
    {
        m_Base = data.GetChannelDataPtr(channel);
        m_Stride = data.GetChannelStride(channel);
        m_Count = count;
        return;
    }
    const size_t floats = size_t(count) * dimension;
    m_Converted.resize_uninitialized(floats);
    if (m_Converted.size() != floats)
        return;
    VertexData view;
    // The view writes straight into m_Converted, so its stride is the element size: 12 bytes for
    // dimension 3.
    view.InitSingleChannel(m_Converted.data(), count, channel, ChannelFormat{kVertexFormatFloat, dimension});
    CopyVertexChannels(count, 1u << channel, data, view);
    m_Base = reinterpret_cast<const uint8_t*>(m_Converted.data());
    m_Stride = uint32_t(dimension) * sizeof(float);
    m_Count = count;
}
} // namespace morix
