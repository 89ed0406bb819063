// The session layer's readers of outside bytes over hostile input. The first byte picks the
// reader: 0 a remote procedure call packet (parsed, then run through a peer's HandleRPCPacket
// with a registered handler that reads every parameter byte), 1 a control frame, 2 a bit stream
// read value by value as the rest's bytes choose, 3 a string compressor text, an address and a
// GUID, 4 a lightweight database table (every cell of a table read is then touched). The
// sanitizer stops on any read past the data.

#include <cstdlib>
#include <cstring>

#include "Foundation/Startup/FoundationLayer.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "PlatformLayers/PeerNetwork/PeerNetwork.h"

namespace
{
using namespace peernet;

RakPeerInterface* g_Peer = nullptr;
uint32_t g_Sink = 0;

void ReadEveryByte(RPCParameters* parameters)
{
    const uint32_t bytes = (parameters->numberOfBitsOfData + 7) / 8;
    for (uint32_t i = 0; i < bytes; ++i)
        g_Sink += parameters->input[i];
    g_Sink += static_cast<uint32_t>(std::strlen(parameters->functionName));
}

void ReadValues(const uint8_t* data, size_t size)
{
    BitStream stream(data, size);
    // The low three bits of each chooser byte pick the next value; the stream is the same bytes.
    for (size_t i = 0; i < size; ++i)
    {
        bool ok = true;
        switch (data[i] & 7)
        {
            case 0:
            {
                bool v;
                ok = stream.Read(v);
                break;
            }
            case 1:
            {
                uint16_t v;
                ok = stream.Read(v);
                break;
            }
            case 2:
            {
                uint32_t v = 0;
                ok = stream.ReadBits(reinterpret_cast<uint8_t*>(&v), (data[i] >> 3) & 31, true);
                break;
            }
            case 3:
            {
                float v;
                ok = stream.Read(v);
                break;
            }
            case 4:
            {
                SystemAddress v;
                ok = stream.Read(v);
                break;
            }
            case 5:
            {
                char text[64];
                ok = StringCompressor::Instance()->DecodeString(text, sizeof(text), &stream, 0);
                break;
            }
            case 6:
            {
                char bytes[16];
                ok = stream.Read(bytes, (data[i] >> 3) & 15);
                break;
            }
            default:
            {
                uint64_t v;
                ok = stream.Read(v);
                break;
            }
        }
        if (!ok && stream.GetNumberOfUnreadBits() == 0)
            return;
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeFoundationLayer);
    g_Peer = RakNetworkFactory::GetRakPeerInterface();
    g_Peer->RegisterAsRemoteProcedureCall("Call", &ReadEveryByte);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    switch (data[0] % 5)
    {
        case 0:
        {
            RpcFrame frame;
            if (ParseRpcFrame(body, length, frame))
            {
                if (frame.parameters + (frame.parameterBits + 7) / 8 > body + length)
                    std::abort();
                if (std::strlen(frame.name) == 0)
                    std::abort();
            }
            g_Peer->HandleRPCPacket(reinterpret_cast<const char*>(body), static_cast<int32_t>(length), UNASSIGNED_SYSTEM_ADDRESS);
            break;
        }
        case 1:
        {
            ControlFrame frame;
            if (ParseControlFrame(body, length, frame) && frame.passwordLength > kMaxPasswordLength)
                std::abort();
            break;
        }
        case 2: ReadValues(body, length); break;
        case 4:
        {
            Table table;
            if (TableSerializer::DeserializeTable(body, static_cast<uint32_t>(length), &table))
                for (const TableRow& row : table.rows)
                {
                    if (row.cells.size() != table.columns.size())
                        std::abort();
                    for (const TableCell& cell : row.cells)
                        for (uint32_t i = 0; i < cell.size; ++i)
                            g_Sink += static_cast<uint8_t>(cell.c[i]);
                }
            break;
        }
        default:
        {
            BitStream stream(body, length);
            char text[4096];
            StringCompressor::Instance()->DecodeString(text, sizeof(text), &stream, 0);
            SystemAddress address;
            stream.Read(address);
            RakNetGUID guid;
            stream.Read(guid);
            break;
        }
    }
    return 0;
}
