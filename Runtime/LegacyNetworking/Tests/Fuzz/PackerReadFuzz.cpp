// The value packer reading arbitrary streams against arbitrary previous states. Byte 0 sets the
// mode (bit 0 delta), byte 1 the number of kind bytes k that follow, byte 2 the length p of the
// previous state after them; the rest is the stream. Each kind byte picks one value kind. The
// sanitizer stops on any read past the stream or the previous state.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/LegacyNetworking/BitStreamSerializer.h"
#include "PlatformLayers/PeerNetwork/PeerNetwork.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    if (size < 3)
        return 0;
    const bool delta = (data[0] & 1) != 0;
    const size_t kindCount = data[1] % 32;
    const size_t previousSize = data[2];
    if (3 + kindCount + previousSize > size)
        return 0;
    const uint8_t* kinds = data + 3;
    // Copies of exactly their bytes, so a read past either is caught.
    const std::vector<uint8_t> previous(kinds + kindCount, kinds + kindCount + previousSize);
    const std::vector<uint8_t> rest(kinds + kindCount + previousSize, data + size);
    peernet::BitStream stream(rest.data(), rest.size());
    dynamic_array<uint8_t> state(kMemDynamicArray);
    BitStreamSerializer packer(stream, delta ? &state : nullptr, previous.empty() ? nullptr : previous.data(),
                               static_cast<int32_t>(previous.size()), true);
    uint32_t sink = 0;
    for (size_t i = 0; i < kindCount; ++i)
    {
        switch (kinds[i] % 9)
        {
            case 0:
            {
                bool v = false;
                packer.Serialize(v);
                sink += v;
                break;
            }
            case 1:
            {
                char v = 0;
                packer.Serialize(v);
                sink += static_cast<uint8_t>(v);
                break;
            }
            case 2:
            {
                int16_t v = 0;
                packer.Serialize(v);
                sink += static_cast<uint16_t>(v);
                break;
            }
            case 3:
            {
                int32_t v = 0;
                packer.Serialize(v);
                sink += static_cast<uint32_t>(v);
                break;
            }
            case 4:
            {
                float v = 0;
                packer.Serialize(v, 0.1f);
                sink += v > 0 ? 1 : 0;
                break;
            }
            case 5:
            {
                Vector3f v;
                packer.Serialize(v, 0.0f);
                sink += v.x > 0 ? 1 : 0;
                break;
            }
            case 6:
            {
                Quaternionf v;
                packer.Serialize(v, 0.0f);
                sink += v.w > 0 ? 1 : 0;
                break;
            }
            case 7:
            {
                NetworkViewID v;
                packer.Serialize(v);
                sink += v.m_ID;
                break;
            }
            default:
            {
                String v(kMemString);
                packer.Serialize(v);
                sink += static_cast<uint32_t>(v.size());
                break;
            }
        }
    }
    if (!delta && kindCount > 0 && rest.size() > 1)
    {
        // A byte block of the whole stream's length, read after the values.
        std::vector<uint8_t> block(rest.size());
        packer.Serialize(block.data(), static_cast<int32_t>(block.size()));
    }
    return static_cast<int>(sink & 0);
}
