// Writes the seeds of PeerNetworkReadersFuzz with the layer's own writers: remote procedure call
// packets with and without a timestamp, each control frame, value sequences and texts.
// Usage: morix_peer_network_fuzz_seeds <corpus root>.

#include <cstdint>
#include <string>

#include "Runtime/Files/FilesLayer.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "PlatformLayers/PeerNetwork/PeerNetwork.h"

namespace morix
{
namespace
{
using namespace peernet;

// Builds one well-formed input for each packet or value form the fuzz target reads, and saves it
// under a name with the selector of its reader. WriteSeeds fills a bit stream per seed and hands
// it to Save, which copies the bytes out. The selectors must agree with the switch in the fuzz
// target: 0 for calls, 1 for control frames, 2 for values, 3 for texts and 4 for tables. The field
// order of the hand-written control frames must follow the layer's parser in the same way.
const char* kTarget = "PeerNetworkReadersFuzz";

bool Save(const String& root, const std::string& name, uint8_t selector, const BitStream& stream)
{
    dynamic_array<uint8_t> body(kMemTempAlloc);
    body.insert(body.end(), stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
    return fuzz::SaveSelectedSeed(root, kTarget, name, selector, body);
}

bool WriteSeeds(const String& root)
{
    // Each result is joined with &=, which does not short-circuit, so one failed save still lets
    // the later seeds be written.
    bool ok = true;
    const uint8_t parameters[] = {0xDE, 0xAD, 0xBE, 0xEF, 0x80};
    const uint64_t stamp = 123456789;
    {
        BitStream call;
        // The length is in bits: 33 bits are four whole bytes and one bit of the fifth, which is
        // why that byte is 0x80.
        WriteRpcFrame(call, "Call", parameters, 33, nullptr);
        ok &= Save(root, "rpc", 0, call);
    }
    {
        BitStream call;
        // Seven bits cover a call whose parameters do not fill even one byte.
        WriteRpcFrame(call, "Call", parameters, 7, &stamp);
        ok &= Save(root, "rpc-stamped", 0, call);
    }
    SystemAddress address;
    address.SetBinaryAddress("192.168.1.20");
    address.port = 50005;
    RakNetGUID guid;
    guid.g = 0x1122334455667788ull;
    {
        BitStream hello;
        hello.Write(static_cast<uint8_t>(ID_LAYER_HELLO));
        hello.Write(kLayerVersion);
        hello.Write(guid);
        hello.Write(stamp);
        hello.Write(address);
        // The 16-bit length goes ahead of the password bytes, and 6 leaves out the terminating
        // zero.
        hello.Write(static_cast<uint16_t>(6));
        hello.Write("secret", 6);
        // The bytes not listed are zero; the key is written at its full length all the same.
        const char key[kPublicKeyBytes] = {1, 2, 3};
        hello.Write(key, sizeof(key));
        ok &= Save(root, "hello", 1, hello);
    }
    {
        BitStream accept;
        accept.Write(static_cast<uint8_t>(ID_LAYER_ACCEPT));
        accept.Write(kLayerVersion);
        accept.Write(guid);
        accept.Write(address);
        accept.Write(stamp);
        accept.Write(stamp + 5);
        accept.Write(static_cast<uint8_t>(1));
        const char key[kPublicKeyBytes] = {9, 8, 7};
        accept.Write(key, sizeof(key));
        ok &= Save(root, "accept", 1, accept);
    }
    {
        BitStream refuse;
        refuse.Write(static_cast<uint8_t>(ID_LAYER_REFUSE));
        refuse.Write(kLayerVersion);
        refuse.Write(static_cast<uint8_t>(ID_INVALID_PASSWORD));
        ok &= Save(root, "refuse", 1, refuse);
    }
    {
        BitStream reply;
        reply.Write(static_cast<uint8_t>(ID_LAYER_CLOCK_REPLY));
        reply.Write(kLayerVersion);
        reply.Write(stamp);
        reply.Write(stamp + 1);
        ok &= Save(root, "clock-reply", 1, reply);
    }
    {
        BitStream values;
        // 0x0D & 7 is 5, the case of ReadValues that decodes a string.
        values.Write(static_cast<uint8_t>(0x0D)); // chooses a text
        StringCompressor::Instance()->EncodeString("hello there", 4096, &values, 0);
        values.Write(address);
        values.Write(3.5f);
        values.Write1();
        ok &= Save(root, "values", 2, values);
    }
    {
        BitStream text;
        StringCompressor::Instance()->EncodeString("a text of some length", 4096, &text, 0);
        text.Write(address);
        text.Write(guid);
        ok &= Save(root, "text", 3, text);
    }
    {
        Table table;
        table.columns = {{"Game name", STRING}, {"Port", NUMERIC}, {"IP address", BINARY}};
        TableRow row;
        row.rowId = 7;
        row.cells.resize(3);
        row.cells[0].SetBytes("Tanks", 5, true);
        row.cells[1].SetNumeric(25000);
        // Twelve characters and four written zeros make up the 16 bytes.
        row.cells[2].SetBytes("192.168.1.20\0\0\0\0", 16, false);
        table.rows.push_back(row);
        // A row of three untouched cells: the count must equal the number of columns, which the
        // fuzz target checks for every row it reads.
        table.rows.push_back(TableRow{9, std::vector<TableCell>(3)});
        BitStream serialized;
        TableSerializer::SerializeTable(table, serialized);
        ok &= Save(root, "table", 4, serialized);
    }
    return ok;
}
} // namespace
} // namespace morix

int main(int argc, char** argv)
{
    return morix::fuzz::RunSeedWriter(argc, argv, &morix::InitializeFilesLayer, &morix::CleanupFilesLayer, &morix::WriteSeeds);
}
