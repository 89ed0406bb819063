// The plug-ins: the lightweight database client with the table reader and writer of its replies,
// the NAT type detection client and the NAT punch-through client.
#include "PlatformLayers/PeerNetwork/PeerNetwork.h"

#include <cstring>

#include "Foundation/Logging/Log.h"

namespace peernet
{
namespace
{
void WriteText(BitStream& out, const char* text)
{
    StringCompressor::Instance()->EncodeString(text != nullptr ? text : "", kDatabaseTextLimit, &out, 0);
}

bool ReadText(BitStream& in, std::string& text)
{
    char buffer[kDatabaseTextLimit];
    if (!StringCompressor::Instance()->DecodeString(buffer, kDatabaseTextLimit, &in, 0))
        return false;
    text = buffer;
    return true;
}

void WriteValue(BitStream& out, ColumnType type, const TableCell& cell)
{
    switch (type)
    {
        case NUMERIC: out.Write(cell.i); break;
        case STRING: WriteText(out, cell.c); break;
        case BINARY:
            out.Write(cell.size);
            out.Write(cell.c, cell.size);
            break;
    }
}

bool ReadValue(BitStream& in, ColumnType type, TableCell& cell)
{
    switch (type)
    {
        case NUMERIC:
        {
            double value;
            if (!in.Read(value))
                return false;
            cell.SetNumeric(value);
            return true;
        }
        case STRING:
        {
            std::string text;
            if (!ReadText(in, text))
                return false;
            cell.SetBytes(text.data(), static_cast<uint32_t>(text.size()), true);
            return true;
        }
        case BINARY:
        {
            uint32_t size = 0;
            if (!in.Read(size) || size > kMaxDatabaseBinaryBytes || size > in.GetNumberOfUnreadBits() / 8)
                return false;
            std::vector<char> bytes(size);
            if (!in.Read(bytes.data(), size))
                return false;
            cell.SetBytes(bytes.data(), size, false);
            return true;
        }
    }
    return false;
}

bool Send(PluginInterface& plugin, const BitStream& message, const SystemAddress& target, bool broadcast)
{
    if (plugin.GetPeer() == nullptr)
    {
        MORIX_LOG_ERROR("The lightweight database client is not attached to a peer.");
        return false;
    }
    return plugin.GetPeer()->Send(&message, HIGH_PRIORITY, RELIABLE_ORDERED, 0, target, broadcast);
}
} // namespace

TableCell::TableCell(const TableCell& other) { *this = other; }

TableCell::TableCell(TableCell&& other) noexcept { *this = std::move(other); }

TableCell& TableCell::operator=(const TableCell& other)
{
    if (this != &other)
    {
        isEmpty = other.isEmpty;
        i = other.i;
        size = other.size;
        storage = other.storage;
        c = other.c != nullptr && !storage.empty() ? storage.data() : nullptr;
    }
    return *this;
}

TableCell& TableCell::operator=(TableCell&& other) noexcept
{
    if (this != &other)
    {
        isEmpty = other.isEmpty;
        i = other.i;
        size = other.size;
        storage = std::move(other.storage);
        c = other.c != nullptr && !storage.empty() ? storage.data() : nullptr;
        other.c = nullptr;
        other.size = 0;
    }
    return *this;
}

void TableCell::SetNumeric(double value)
{
    isEmpty = false;
    i = value;
    storage.clear();
    c = nullptr;
    size = 0;
}

void TableCell::SetBytes(const char* bytes, uint32_t count, bool text)
{
    isEmpty = false;
    storage.assign(bytes, bytes + count);
    if (text)
        storage.push_back('\0');
    c = storage.empty() ? nullptr : storage.data();
    size = count;
}

void Table::Clear()
{
    columns.clear();
    rows.clear();
}

void TableSerializer::SerializeTable(const Table& table, BitStream& out)
{
    out.Write(static_cast<uint16_t>(table.columns.size()));
    for (const TableColumn& column : table.columns)
    {
        WriteText(out, column.name.c_str());
        out.Write(static_cast<uint8_t>(column.type));
    }
    out.Write(static_cast<uint32_t>(table.rows.size()));
    for (const TableRow& row : table.rows)
    {
        out.Write(row.rowId);
        for (size_t i = 0; i < table.columns.size(); ++i)
        {
            const bool empty = i >= row.cells.size() || row.cells[i].isEmpty;
            out.Write(empty);
            if (!empty)
                WriteValue(out, table.columns[i].type, row.cells[i]);
        }
    }
}

bool TableSerializer::DeserializeTable(const uint8_t* data, uint32_t length, Table* out)
{
    if (out == nullptr)
        return false;
    out->Clear();
    if (data == nullptr)
        return false;
    BitStream in(data, length);
    uint16_t columnCount = 0;
    if (!in.Read(columnCount))
        return false;
    for (uint16_t i = 0; i < columnCount; ++i)
    {
        TableColumn column;
        uint8_t type = 0;
        if (!ReadText(in, column.name) || !in.Read(type) || type > BINARY)
            return out->Clear(), false;
        column.type = static_cast<ColumnType>(type);
        out->columns.push_back(column);
    }
    uint32_t rowCount = 0;
    // Every row takes at least its id and one bit a column: a count past that is hostile.
    if (!in.Read(rowCount) || static_cast<uint64_t>(rowCount) * (32 + columnCount) > in.GetNumberOfUnreadBits())
        return out->Clear(), false;
    out->rows.reserve(rowCount);
    for (uint32_t r = 0; r < rowCount; ++r)
    {
        TableRow row;
        if (!in.Read(row.rowId))
            return out->Clear(), false;
        row.cells.resize(columnCount);
        for (uint16_t i = 0; i < columnCount; ++i)
        {
            bool empty = true;
            if (!in.Read(empty) || (!empty && !ReadValue(in, out->columns[i].type, row.cells[i])))
                return out->Clear(), false;
        }
        out->rows.push_back(std::move(row));
    }
    // A table is the whole of what follows the id: padding bits of the last byte only.
    if (in.GetNumberOfUnreadBits() >= 8)
        return out->Clear(), false;
    return true;
}

void LightweightDatabaseClient::QueryTable(const uint8_t protocolVersion[3], const char* tableName, const char* queryPassword,
                                           const char** columnSubset, uint8_t columnCount, const void*, uint8_t filterCount,
                                           const uint32_t* rowIds, uint8_t rowIdCount, const SystemAddress& target, bool broadcast)
{
    if (filterCount != 0)
        MORIX_LOG_ERROR("The lightweight database client sends no filters; %u were given and left out.",
                        static_cast<unsigned>(filterCount));
    BitStream message;
    message.Write(static_cast<uint8_t>(ID_DATABASE_QUERY_REQUEST));
    message.Write(reinterpret_cast<const char*>(protocolVersion), 3);
    WriteText(message, tableName);
    WriteText(message, queryPassword);
    const uint8_t columns = columnSubset != nullptr ? columnCount : 0;
    message.Write(columns);
    for (uint8_t i = 0; i < columns; ++i)
        WriteText(message, columnSubset[i]);
    message.Write(static_cast<uint8_t>(0));
    const uint8_t ids = rowIds != nullptr ? rowIdCount : 0;
    message.Write(ids);
    for (uint8_t i = 0; i < ids; ++i)
        message.Write(rowIds[i]);
    Send(*this, message, target, broadcast);
}

void LightweightDatabaseClient::UpdateRow(const uint8_t protocolVersion[3], const char* tableName, const char* updatePassword,
                                          RowUpdateMode updateMode, bool hasRowId, uint32_t rowId, const DatabaseCellUpdate* cellUpdates,
                                          uint8_t cellCount, const SystemAddress& target, bool broadcast)
{
    BitStream message;
    message.Write(static_cast<uint8_t>(ID_DATABASE_UPDATE_ROW));
    message.Write(reinterpret_cast<const char*>(protocolVersion), 3);
    WriteText(message, tableName);
    WriteText(message, updatePassword);
    message.Write(static_cast<uint8_t>(updateMode));
    message.Write(hasRowId);
    if (hasRowId)
        message.Write(rowId);
    const uint8_t cells = cellUpdates != nullptr ? cellCount : 0;
    message.Write(cells);
    for (uint8_t i = 0; i < cells; ++i)
    {
        WriteText(message, cellUpdates[i].columnName.c_str());
        message.Write(static_cast<uint8_t>(cellUpdates[i].columnType));
        WriteValue(message, cellUpdates[i].columnType, cellUpdates[i].cellValue);
    }
    Send(*this, message, target, broadcast);
}

void LightweightDatabaseClient::RemoveRow(const char* tableName, const char* removePassword, uint32_t rowId, const SystemAddress& target,
                                          bool broadcast)
{
    BitStream message;
    message.Write(static_cast<uint8_t>(ID_DATABASE_REMOVE_ROW));
    WriteText(message, tableName);
    WriteText(message, removePassword);
    message.Write(rowId);
    Send(*this, message, target, broadcast);
}
} // namespace peernet

namespace peernet
{
void NatTypeDetectionClient::DetectNATType(const SystemAddress& tester)
{
    if (m_Peer == nullptr || !m_Peer->IsConnected(tester))
    {
        MORIX_LOG_ERROR("NAT type detection needs a connection to the tester from an attached peer.");
        return;
    }
    m_Tester = tester;
    BitStream request;
    request.Write(static_cast<uint8_t>(ID_NAT_TYPE_DETECTION_REQUEST));
    request.Write(m_Peer->GetInternalID());
    m_Peer->Send(&request, HIGH_PRIORITY, RELIABLE_ORDERED, 0, tester, false);
}

bool NatTypeDetectionClient::OnReceive(Packet* packet)
{
    if (m_Peer == nullptr || packet->length == 0)
        return false;
    const uint8_t id = packet->data[0];
    if (id == ID_NAT_TYPE_PROBE_REQUEST && packet->systemAddress == m_Tester)
    {
        BitStream stream(packet->data, packet->length);
        stream.IgnoreBits(8);
        SystemAddress target;
        if (packet->length != 7 || !stream.Read(target))
            MORIX_LOG_ERROR("The NAT type detection dropped a malformed probe request of %u bytes.", static_cast<unsigned>(packet->length));
        else
            m_Peer->SendNatTypeProbe(target);
        return true;
    }
    if (id == ID_NAT_TYPE_PROBE_ARRIVED && packet->length == 2)
    {
        const uint8_t echo[2] = {ID_NAT_TYPE_PROBE_ECHO, packet->data[1]};
        if (m_Tester != UNASSIGNED_SYSTEM_ADDRESS)
            m_Peer->Send(reinterpret_cast<const char*>(echo), sizeof(echo), HIGH_PRIORITY, RELIABLE_ORDERED, 0, m_Tester, false);
        return true;
    }
    if (id == ID_NAT_TYPE_DETECTION_RESULT && packet->length != 2)
    {
        MORIX_LOG_ERROR("The NAT type detection dropped a malformed result of %u bytes.", static_cast<unsigned>(packet->length));
        return true;
    }
    return false;
}
} // namespace peernet

namespace peernet
{
namespace
{
// Early punches kept at once: a few attempts' worth, so a flood cannot grow the list.
constexpr size_t kKeptEarlyPunches = 8;
} // namespace

bool NatPunchthroughClient::OpenNAT(const RakNetGUID& target, const SystemAddress& facilitator)
{
    if (m_Peer == nullptr || !m_Peer->IsConnected(facilitator))
    {
        MORIX_LOG_ERROR("NAT punch-through needs a connection to the facilitator from an attached peer.");
        return false;
    }
    BitStream request;
    request.Write(static_cast<uint8_t>(ID_NAT_PUNCH_REQUEST));
    request.Write(target);
    return m_Peer->Send(&request, HIGH_PRIORITY, RELIABLE_ORDERED, 0, facilitator, false);
}

bool NatPunchthroughClient::OnReceive(Packet* packet)
{
    if (m_Peer == nullptr || packet->length == 0)
        return false;
    const uint8_t id = packet->data[0];
    if (id == ID_NAT_PUNCH_CONNECT)
    {
        BitStream stream(packet->data, packet->length);
        stream.IgnoreBits(8);
        Attempt attempt;
        uint8_t initiator = 0;
        if (packet->length != 16 || !stream.Read(attempt.other) || !stream.Read(attempt.address) || !stream.Read(initiator) ||
            initiator > 1)
        {
            MORIX_LOG_ERROR("NAT punch-through dropped a malformed connect message of %u bytes.", static_cast<unsigned>(packet->length));
            return true;
        }
        attempt.initiator = initiator == 1;
        attempt.nextMs = GetTimeMS();
        m_Attempts.push_back(attempt);
        for (size_t i = 0; i < m_Early.size(); ++i)
            if (m_Early[i].from == attempt.other)
            {
                const SystemAddress from = m_Early[i].address;
                m_Early.erase(m_Early.begin() + static_cast<std::ptrdiff_t>(i));
                Heard(m_Attempts.back(), from);
                break;
            }
        Update();
        return true;
    }
    if (id == ID_NAT_PUNCH_ARRIVED)
    {
        bool expected = false;
        for (Attempt& attempt : m_Attempts)
            if (attempt.other == packet->guid)
            {
                expected = true;
                if (!attempt.heard)
                    Heard(attempt, packet->systemAddress);
            }
        if (!expected)
        {
            // Kept for the facilitator's notice that may follow; the oldest goes when full.
            bool known = false;
            for (EarlyPunch& early : m_Early)
                if (early.from == packet->guid)
                {
                    early.address = packet->systemAddress;
                    early.heardMs = GetTimeMS();
                    known = true;
                }
            if (!known)
            {
                if (m_Early.size() >= kKeptEarlyPunches)
                    m_Early.erase(m_Early.begin());
                m_Early.push_back({packet->guid, packet->systemAddress, GetTimeMS()});
            }
        }
        return true;
    }
    return false;
}

void NatPunchthroughClient::Heard(Attempt& attempt, const SystemAddress& from)
{
    // The path from the other side is open. Its own attempt may have begun after our earlier
    // punches passed it by, so one goes back at once from where it was heard, then the last few.
    attempt.heard = true;
    attempt.address = from;
    m_Peer->SendNatPunch(from);
    if (attempt.sent < kNatPunchCount - 3)
        attempt.sent = kNatPunchCount - 3;
    const uint8_t report[2] = {ID_NAT_PUNCHTHROUGH_SUCCEEDED, static_cast<uint8_t>(attempt.initiator ? 1 : 0)};
    m_Peer->InjectPacket(report, sizeof(report), from, attempt.other);
}

void NatPunchthroughClient::Update()
{
    if (m_Peer == nullptr)
        return;
    const uint64_t now = GetTimeMS();
    for (size_t i = 0; i < m_Early.size();)
        if (now - m_Early[i].heardMs > static_cast<uint64_t>(kNatPunchCount) * kNatPunchIntervalMs)
            m_Early.erase(m_Early.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    for (size_t i = 0; i < m_Attempts.size();)
    {
        Attempt& attempt = m_Attempts[i];
        if (attempt.sent < kNatPunchCount && now >= attempt.nextMs)
        {
            m_Peer->SendNatPunch(attempt.address);
            ++attempt.sent;
            attempt.nextMs = now + kNatPunchIntervalMs;
        }
        if (attempt.sent < kNatPunchCount || now < attempt.nextMs)
        {
            ++i;
            continue;
        }
        if (!attempt.heard)
        {
            BitStream report;
            report.Write(static_cast<uint8_t>(ID_NAT_PUNCHTHROUGH_FAILED));
            report.Write(attempt.initiator);
            SystemAddress facilitatorSide = attempt.address;
            m_Peer->InjectPacket(report.GetData(), report.GetNumberOfBytesUsed(), facilitatorSide, attempt.other);
        }
        m_Attempts.erase(m_Attempts.begin() + static_cast<std::ptrdiff_t>(i));
    }
}
} // namespace peernet
