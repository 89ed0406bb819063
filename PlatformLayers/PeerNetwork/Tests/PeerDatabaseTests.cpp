// The lightweight database client against an independent Python service written from the
// header, and the table reader against bytes from the Python model of the stream.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "PlatformLayers/PeerNetwork/PeerNetwork.h"
#include "PlatformLayers/PeerNetwork/Tests/PeerTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PythonReference.h"
#include "Tools/TestSupport/SystemPython.h"

namespace MORIX_TEST_LOCAL
{
using namespace peernet;
using morix::test::ReceivedPacket;
using morix::test::TestPeer;

const std::string kService = std::string(MORIX_PEER_FIXTURES) + "/python_database.py";
const std::string kModel = std::string(MORIX_PEER_FIXTURES) + "/bitstream_model.py";
constexpr uint8_t kVersion[3] = {2, 0, 0};

// Binds to port 0 so that the system picks a free port, reads the choice back and closes the
// socket again, so that the service can bind the same port. The result is in host byte order.
uint16_t FreeUdpPort()
{
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t size = sizeof(address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    close(probe);
    return ntohs(address.sin_port);
}

std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    // Stops at the first space or when fewer than two digits are left, so "0a1f 12" gives 0A 1F.
    // Writing i + 1 < size, not i < size - 1, keeps an empty text from wrapping the unsigned size.
    for (size_t i = 0; i + 1 < hex.size() && hex[i] != ' '; i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

DatabaseCellUpdate Numeric(const char* name, double value)
{
    DatabaseCellUpdate cell;
    cell.columnName = name;
    cell.columnType = NUMERIC;
    cell.cellValue.SetNumeric(value);
    return cell;
}

// size counts the bytes without a terminator, 5 for "Tanks". SetBytes is told whether they are
// text, so a BINARY cell may contain zero bytes.
DatabaseCellUpdate Bytes(const char* name, ColumnType type, const char* bytes, uint32_t size)
{
    DatabaseCellUpdate cell;
    cell.columnName = name;
    cell.columnType = type;
    cell.cellValue.SetBytes(bytes, size, type == STRING);
    return cell;
}

TEST(PeerDatabase, RowsUpdatedQueriedAndRemovedThroughAnIndependentService)
{
    const uint16_t port = FreeUdpPort();
    morix::test::ChildResult service;
    std::atomic<bool> done{false};
    // Runs on its own thread because the call returns only when the script has ended. The thread
    // writes to service, which is therefore read only after the join.
    std::thread serving([&] {
        service = morix::test::RunSystemPython({kService, std::to_string(port)});
        done.store(true);
    });
    TestPeer client;
    LightweightDatabaseClient database;
    client.peer->AttachPlugin(&database);
    client.peer->AttachPlugin(&database); // once only
    EXPECT_EQ(database.GetPeer(), client.peer);
    SystemAddress server;
    server.SetBinaryAddress("127.0.0.1");
    server.port = port;
    // The service may still be starting: the attempts cover that.
    ASSERT_TRUE(client.peer->Connect("127.0.0.1", port, nullptr, 0));
    ASSERT_TRUE(client.WaitFor(ID_CONNECTION_REQUEST_ACCEPTED)) << client.Ids();

    char addresses[32] = "192.168.3.4";
    // The second address starts at offset 16. The 9 bytes are its 8 characters and the terminator,
    // and the rest of the 32 stays zero. These zeros inside the cell show whether it is treated as
    // bytes or as text.
    std::memcpy(addresses + 16, "10.0.0.2", 9);
    const DatabaseCellUpdate cells[] = {Numeric("NAT", 1), Bytes("Game name", STRING, "Tanks", 5),
                                        Bytes("IP address", BINARY, addresses, sizeof(addresses)), Numeric("Port", 25000.75)};
    database.UpdateRow(kVersion, "Game A", "", RUM_UPDATE_OR_ADD_ROW, false, 0, cells, 4, server, false);
    ReceivedPacket identifier;
    // The service answers the new row with id 200 and the row's number in four big-endian bytes,
    // hence the size of 5. The later query and removal use that number.
    ASSERT_TRUE(client.WaitFor(200, &identifier)) << client.Ids();
    ASSERT_EQ(identifier.bytes.size(), 5u);
    const uint32_t rowId = (uint32_t(identifier.bytes[1]) << 24) | (uint32_t(identifier.bytes[2]) << 16) |
                           (uint32_t(identifier.bytes[3]) << 8) | identifier.bytes[4];

    // Null lists with a count of 0 set no limits: all four columns and every row come back.
    database.QueryTable(kVersion, "Game A", "", nullptr, 0, nullptr, 0, nullptr, 0, server, false);
    ReceivedPacket reply;
    ASSERT_TRUE(client.WaitFor(ID_DATABASE_QUERY_REPLY, &reply)) << client.Ids();
    Table table;
    // The table starts behind the message id, so pointer and size both move by one.
    ASSERT_TRUE(TableSerializer::DeserializeTable(reply.bytes.data() + 1, static_cast<uint32_t>(reply.bytes.size() - 1), &table));
    ASSERT_EQ(table.columns.size(), 4u);
    EXPECT_EQ(table.columns[1].name, "Game name");
    EXPECT_EQ(table.columns[2].type, BINARY);
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(table.rows[0].rowId, rowId);
    const std::vector<TableCell>& row = table.rows[0].cells;
    EXPECT_EQ(row[0].i, 1.0);
    EXPECT_STREQ(row[1].c, "Tanks");
    ASSERT_EQ(row[2].size, 32u);
    EXPECT_EQ(std::memcmp(row[2].c, addresses, 32), 0);
    // Exact comparison is fine here, since 25000.75 has an exact binary form.
    EXPECT_EQ(row[3].i, 25000.75);

    const char* subset[] = {"Port"};
    // Asks for one column of one row. The reply is read into the same table, which must end up
    // with 1 column and not 4 + 1.
    database.QueryTable(kVersion, "Game A", "", subset, 1, nullptr, 0, &rowId, 1, server, false);
    ASSERT_TRUE(client.WaitFor(ID_DATABASE_QUERY_REPLY, &reply));
    ASSERT_TRUE(TableSerializer::DeserializeTable(reply.bytes.data() + 1, static_cast<uint32_t>(reply.bytes.size() - 1), &table));
    ASSERT_EQ(table.columns.size(), 1u);
    EXPECT_EQ(table.columns[0].name, "Port");

    database.QueryTable(kVersion, "No such game", "", nullptr, 0, nullptr, 0, nullptr, 0, server, false);
    EXPECT_TRUE(client.WaitFor(ID_DATABASE_UNKNOWN_TABLE)) << client.Ids();
    database.QueryTable(kVersion, "Locked", "", nullptr, 0, nullptr, 0, nullptr, 0, server, false);
    EXPECT_TRUE(client.WaitFor(ID_DATABASE_INCORRECT_PASSWORD)) << client.Ids();

    database.RemoveRow("Game A", "", rowId, server, false);
    // Follows the removal without a wait, so the two have to be handled in the order they were
    // sent.
    database.QueryTable(kVersion, "Game A", "", nullptr, 0, nullptr, 0, nullptr, 0, server, false);
    ASSERT_TRUE(client.WaitFor(ID_DATABASE_QUERY_REPLY, &reply));
    ASSERT_TRUE(TableSerializer::DeserializeTable(reply.bytes.data() + 1, static_cast<uint32_t>(reply.bytes.size() - 1), &table));
    // A table without rows still gets a normal reply; ID_DATABASE_UNKNOWN_TABLE is kept for names
    // that do not exist.
    EXPECT_TRUE(table.rows.empty());

    // The close comes before the join, because the join waits for the script to end. Only then may
    // its exit code be read.
    client.peer->CloseConnection(server, true);
    serving.join();
    EXPECT_EQ(service.exitCode, 0) << service.output;
    // database is declared after client and so is destroyed first. Detaching it here keeps the
    // peer from holding a pointer to a plugin that is gone.
    client.peer->DetachPlugin(&database);
    EXPECT_EQ(database.GetPeer(), nullptr);
}

TEST(PeerDatabase, DetachedClientSendsNothingAndSaysSo)
{
    LightweightDatabaseClient database;
    morix::test::LogCapture log;
    database.RemoveRow("t", "", 1, UNASSIGNED_SYSTEM_ADDRESS, false);
    EXPECT_TRUE(log.Contains("not attached to a peer"));
}

TEST(PeerTableSerializer, ReadsTheModelsBytesAndRefusesEveryCut)
{
    // One numeric column "n" and one binary "b"; row 5 holds 1.5 and two bytes, row 9 is empty.
    const std::string model = morix::test::RunPythonFixture(
        kModel, {},
        "u16 2\nstr 1 110\nu8 0\nstr 1 98\nu8 2\nu32 2\nu32 5\nbit 0\nu64 4609434218613702656\nbit 0\nu32 2\nu8 171\nu8 205\n"
        "u32 9\nbit 1\nbit 1\n");
    const std::vector<uint8_t> bytes = FromHex(model);
    ASSERT_FALSE(bytes.empty());
    Table table;
    ASSERT_TRUE(TableSerializer::DeserializeTable(bytes.data(), static_cast<uint32_t>(bytes.size()), &table));
    ASSERT_EQ(table.columns.size(), 2u);
    EXPECT_EQ(table.columns[0].name, "n");
    EXPECT_EQ(table.columns[1].type, BINARY);
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(table.rows[0].rowId, 5u);
    // The model was given the bits of the double as the integer 4609434218613702656, which is
    // 0x3FF8000000000000, or 1.5.
    EXPECT_EQ(table.rows[0].cells[0].i, 1.5);
    ASSERT_EQ(table.rows[0].cells[1].size, 2u);
    // char may be signed, and 0xAB would then compare as -85 without the cast.
    EXPECT_EQ(static_cast<uint8_t>(table.rows[0].cells[1].c[0]), 0xAB);
    EXPECT_EQ(table.rows[1].rowId, 9u);
    EXPECT_TRUE(table.rows[1].cells[0].isEmpty);
    EXPECT_TRUE(table.rows[1].cells[1].isEmpty);

    // A copied table's cells hold their own bytes.
    Table copy = table;
    // The source is cleared before the copy is read, so cells that shared their bytes would be
    // found out here.
    table.Clear();
    ASSERT_EQ(copy.rows[0].cells[1].size, 2u);
    EXPECT_EQ(static_cast<uint8_t>(copy.rows[0].cells[1].c[1]), 0xCD);
    // Assigns back into the cleared table, which the writer below needs filled again, and then
    // clears the other side.
    table = copy;
    copy.Clear();

    // Our writer gives the same bytes.
    BitStream written;
    TableSerializer::SerializeTable(table, written);
    EXPECT_EQ(std::vector<uint8_t>(written.GetData(), written.GetData() + written.GetNumberOfBytesUsed()), bytes);

    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        // Every shorter prefix must fail and leave the table empty. At the first cut the table
        // still holds the two rows from before, so that round shows that old content is cleared
        // too.
        EXPECT_FALSE(TableSerializer::DeserializeTable(bytes.data(), static_cast<uint32_t>(cut), &table)) << cut;
        EXPECT_TRUE(table.rows.empty() && table.columns.empty()) << cut;
    }
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(TableSerializer::DeserializeTable(longer.data(), static_cast<uint32_t>(longer.size()), &table));
    // A row count far past the bytes, and a binary cell claiming 4 GiB.
    const std::vector<uint8_t> manyRows = FromHex(morix::test::RunPythonFixture(kModel, {}, "u16 0\nu32 4294967295\n"));
    // 4294967295 rows are announced and no byte follows, so the count must not be trusted for
    // setting memory aside.
    EXPECT_FALSE(TableSerializer::DeserializeTable(manyRows.data(), static_cast<uint32_t>(manyRows.size()), &table));
    const std::vector<uint8_t> hugeCell =
        FromHex(morix::test::RunPythonFixture(kModel, {}, "u16 1\nstr 1 98\nu8 2\nu32 1\nu32 1\nbit 0\nu32 4294967295\nu8 1\n"));
    // The cell claims 4294967295 bytes and one is there; the size has to be held against the rest
    // of the input first.
    EXPECT_FALSE(TableSerializer::DeserializeTable(hugeCell.data(), static_cast<uint32_t>(hugeCell.size()), &table));
}
} // namespace MORIX_TEST_LOCAL
