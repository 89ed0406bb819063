// The datagram layouts against bytes written by hand from the field tables, and random user
// packets of both generations exchanged with an independent Python codec
// (Tests/Fixtures/transport_wire.py): its packets read by the engine to the same records, and the
// engine's packets (from records of its own) read by the codec to the same records. The test
// connection has channels 0..10, channel i of kind i.
#include "Modules/MNET/Protocol/WireFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Tools/TestSupport/LogCapture.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::mnet;
using morix::test::LogCapture;
using Bytes = std::vector<uint8_t>;

// Passed to both body readers as the last valid channel id, so 11 is the first id they reject.
// Because a channel's number is also its kind, the helpers below hand a channel id straight to
// QosPropertiesOf; a different numbering would break them.
constexpr uint8_t kHighestTestChannel = 10;
// BodyReaderRows compares this with the logged line in full, so the space before the newline is
// part of the expected text.
const char kMalformedLine[] = "Warning: this packet is not well formed. Possible hack attack, connection will be closed. \n";

// Reads two digits a byte and drops an odd last digit. The records write "-" where there are no
// window bytes, and that single character gives an empty result. Writing the bound as i + 1 < size
// keeps an empty string from wrapping the unsigned size.
Bytes FromHex(const std::string& hex)
{
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    return bytes;
}

// Writes lower-case digits. The tests compare hex as text, so the codec and the expected strings
// must use the same case.
std::string ToHex(const uint8_t* data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i)
    {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}
std::string ToHex(const Bytes& bytes) { return ToHex(bytes.data(), bytes.size()); }

// Keeps empty parts, so n separators give n + 1 parts and an empty text gives one empty part. The
// list of sub-messages relies on this: "/aa/" is three sub-messages, of which the first and last
// are empty.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;)
    {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// Runs the codec through the shell and returns its output lines without their newlines. A pipe
// that does not open gives no lines, and the exit status is not looked at, so callers detect a
// failed run by checking the number of lines.
std::vector<std::string> RunCodec(const std::string& arguments)
{
    const std::string command = std::string("/usr/bin/python3 ") + MORIX_MNET_FIXTURES + "/transport_wire.py " + arguments;
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return lines;
    std::string line;
    char buffer[65536];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
    {
        // fgets stops when the buffer is full, so one long line can arrive in several pieces. They
        // are joined here until the newline comes; text after the last newline would not be
        // returned.
        line += buffer;
        if (!line.empty() && line.back() == '\n')
        {
            line.pop_back();
            lines.push_back(line);
            line.clear();
        }
    }
    // pclose waits for the codec to end, so a caller may delete the codec's input file once this
    // function returns.
    pclose(pipe);
    return lines;
}

// ---- records (the codec's text form) through the engine's writers and readers ----

struct MessageRecord
{
    // The text form is M, then eight fields parted by colons: channel, combined flag, reliable id,
    // fragment id, fragment index, fragment count, sequence and payload.
    int channel = 0;
    // Chooses which of the two bodies below is in use: subs when set, payload otherwise.
    bool combined = false;
    ChannelHeader header;
    Bytes payload;
    std::vector<Bytes> subs;
};

// Inverse of MessageText. "M3:1:258:0:0:0:0:1=bb" gives channel 3, combined, reliable id 258 and
// one sub-message holding the byte bb. It expects all eight fields and does no checking, so it is
// for records made by the codec or by RandomRecord.
MessageRecord ParseMessage(const std::string& token)
{
    const std::vector<std::string> f = Split(token.substr(1), ':');
    MessageRecord m;
    m.channel = std::atoi(f[0].c_str());
    m.combined = f[1] == "1";
    m.header.reliableId = static_cast<uint16_t>(std::atoi(f[2].c_str()));
    m.header.fragmentId = static_cast<uint8_t>(std::atoi(f[3].c_str()));
    m.header.fragmentIndex = static_cast<uint8_t>(std::atoi(f[4].c_str()));
    m.header.fragmentCount = static_cast<uint8_t>(std::atoi(f[5].c_str()));
    m.header.sequence = static_cast<uint8_t>(std::atoi(f[6].c_str()));
    if (m.combined)
    {
        // A combined payload is a count, '=', and the sub-messages parted by '/'. The count is
        // needed because Split turns an empty text into one empty part: "0=" means no sub-message,
        // while "1=" means one sub-message of no bytes.
        const size_t equals = f[7].find('=');
        if (std::atoi(f[7].substr(0, equals).c_str()) > 0)
            for (const std::string& sub : Split(f[7].substr(equals + 1), '/'))
                m.subs.push_back(FromHex(sub));
    }
    else
        m.payload = FromHex(f[7]);
    return m;
}

// This text is what the tests compare with the codec's output, so the field order and separators
// must stay the same as the codec's.
std::string MessageText(const MessageRecord& m)
{
    std::string payload;
    if (m.combined)
    {
        payload = std::to_string(m.subs.size()) + "=";
        for (size_t i = 0; i < m.subs.size(); ++i)
            payload += (i ? "/" : "") + ToHex(m.subs[i]);
    }
    else
        payload = ToHex(m.payload);
    std::ostringstream out;
    // The one-byte fields are cast to int because a stream would write a uint8_t as a character.
    // The 16-bit reliable id needs no cast.
    out << "M" << m.channel << ":" << (m.combined ? 1 : 0) << ":" << m.header.reliableId << ":" << int(m.header.fragmentId) << ":"
        << int(m.header.fragmentIndex) << ":" << int(m.header.fragmentCount) << ":" << int(m.header.sequence) << ":" << payload;
    return out.str();
}

// Builds the message's content in a buffer of its own first, since the message header stands
// before it and holds its length.
void AppendMessage(Bytes& out, ProtocolMode mode, const MessageRecord& m)
{
    const uint8_t bits = QosPropertiesOf(static_cast<uint8_t>(m.channel)).bits;
    // Sized for the channel header, which can be zero bytes for some kinds; the content is then
    // appended behind it.
    Bytes inner(ChannelHeaderSize(mode, bits, m.combined));
    WriteChannelHeader(inner.data(), mode, bits, m.combined, m.header);
    if (m.combined)
    {
        for (const Bytes& sub : m.subs)
        {
            uint8_t length[2];
            // The length is written into the small array before insert runs, because arguments are
            // evaluated before the call. It takes one or two bytes: 99 is 63, 200 is 80c8.
            inner.insert(inner.end(), length, length + WriteCombinedLength(length, static_cast<uint16_t>(sub.size())));
            inner.insert(inner.end(), sub.begin(), sub.end());
        }
    }
    else
        inner.insert(inner.end(), m.payload.begin(), m.payload.end());
    uint8_t header[4];
    size_t headerSize;
    // The generations count differently. Legacy counts the whole message with its three header
    // bytes, so a combined message on channel 3 with just its 2-byte reliable id has length 5 and
    // starts 038005. Current counts what follows the header, and its longest header is four bytes:
    // the combined mark, the channel and a two-byte length.
    if (mode == kProtocolLegacy)
        headerSize = WriteLegacyMessageHeader(header, static_cast<uint8_t>(m.channel), static_cast<uint16_t>(inner.size() + 3), m.combined);
    else
        headerSize = WriteCurrentMessageHeader(header, static_cast<uint8_t>(m.channel), static_cast<uint16_t>(inner.size()), m.combined);
    out.insert(out.end(), header, header + headerSize);
    out.insert(out.end(), inner.begin(), inner.end());
}

// The codec's input record to bytes through the engine's writers.
Bytes EncodeRecord(ProtocolMode mode, const std::string& record)
{
    // The record starts with H, the acknowledgement type, connection id, packet id, session,
    // acknowledgement id and window, parted by spaces. The messages and envelope marks follow.
    std::istringstream in(record);
    std::string h, session, window;
    uint32_t acks, connection, packetId, ackId;
    in >> h >> acks >> connection >> packetId >> session >> ackId >> window;
    Bytes out(kUserPacketHeaderSize);
    UserPacketHeader header;
    header.connectionId = static_cast<uint16_t>(connection);
    header.packetId = static_cast<uint16_t>(packetId);
    // The temporary vector lives until the end of this statement, so its pointer is valid during
    // the call.
    header.session = ReadSession(FromHex(session).data());
    WriteUserPacketHeader(out.data(), header);
    // With type 0 the record still has an acknowledgement id and "-" for the window. They are read
    // above to keep the fields in step, but nothing is written for them.
    if (acks != 0)
    {
        AckSection section;
        section.ackId = static_cast<uint16_t>(ackId);
        const Bytes windowBytes = FromHex(window);
        // The window's size comes from the record's text, so the text must hold exactly
        // AckSectionSize(acks) - 2 bytes; the other two bytes of the section are the
        // acknowledgement id.
        section.byteCount = static_cast<uint8_t>(windowBytes.size());
        std::memcpy(section.window, windowBytes.data(), windowBytes.size());
        // The buffer is grown before its pointer is taken, as resize may move the bytes.
        out.resize(out.size() + AckSectionSize(acks));
        EXPECT_EQ(WriteAckSection(out.data() + kUserPacketHeaderSize, section), AckSectionSize(acks));
    }
    std::string token;
    Bytes envelope;
    uint16_t envelopeId = 0;
    bool inEnvelope = false;
    while (in >> token)
    {
        // "V7" opens an envelope with id 7 and "E" closes it. Messages in between collect in a
        // separate buffer, since the envelope's header needs their total size. Envelopes do not
        // nest: a second V before the E would clear what was collected.
        if (token[0] == 'V')
        {
            inEnvelope = true;
            envelopeId = static_cast<uint16_t>(std::atoi(token.c_str() + 1));
            envelope.clear();
        }
        else if (token == "E")
        {
            // Room for the longest envelope header: the mark ff, a two-byte length and the
            // two-byte id.
            uint8_t head[5];
            // The envelope's length counts its two id bytes but not the mark or the length field,
            // so an empty envelope with id 7 is ff020007.
            const uint16_t length = static_cast<uint16_t>(envelope.size() + 2);
            const size_t headSize = WriteEnvelopeHeader(head, length, envelopeId);
            EXPECT_EQ(headSize, EnvelopeHeaderSize(length));
            out.insert(out.end(), head, head + headSize);
            out.insert(out.end(), envelope.begin(), envelope.end());
            inEnvelope = false;
        }
        else
            AppendMessage(inEnvelope ? envelope : out, mode, ParseMessage(token));
    }
    return out;
}

// Builds the codec's decoded record; envelopes are accepted unless their id came earlier in the packet.
class RecordingHandler : public WireBodyHandler
{
public:
    // The mode is kept because the channel header that ProcessMessage reads is laid out
    // differently in the two generations.
    explicit RecordingHandler(ProtocolMode mode) : m_Mode(mode) {}
    // The set's insert reports whether the id is new, and that is the answer to the reader. A
    // first envelope 7 is recorded as " V7:1" and a repeat as " V7:0"; after the refusal the
    // reader is expected to deliver none of the messages inside.
    bool AcceptReliableId(uint16_t reliableId) override
    {
        const bool accepted = m_Seen.insert(reliableId).second;
        text += " V" + std::to_string(reliableId) + ":" + (accepted ? "1" : "0");
        return accepted;
    }
    // Counted rather than noted in the text. BodyReaderRows expects one call per whole envelope, a
    // refused duplicate included.
    void NoteAckDue() override { ++ackDue; }
    // Takes the message content after the body reader has removed the message header, splits off
    // the channel header and any sub-messages, and appends the result as record text. It cannot
    // return an error, so a bad content sets fault and adds no text.
    void ProcessMessage(uint8_t channelId, const uint8_t* data, uint16_t length, bool combined) override
    {
        MessageRecord m;
        m.channel = channelId;
        m.combined = combined;
        const uint8_t bits = QosPropertiesOf(channelId).bits;
        if (!ReadChannelHeader(data, length, m_Mode, bits, combined, m.header))
        {
            fault = true;
            return;
        }
        const size_t headerSize = ChannelHeaderSize(m_Mode, bits, combined);
        const uint8_t* cursor = data + headerSize;
        // Cannot go below zero, because ReadChannelHeader has already refused content shorter than
        // the channel header.
        size_t remaining = length - headerSize;
        if (combined)
        {
            while (remaining > 0)
            {
                // The call moves cursor past the length field and lowers remaining by the same
                // amount; the sub-message's own bytes are stepped over below. For "01aa" it
                // returns 1 with one byte remaining, and the loop then takes aa. An empty
                // sub-message still uses up its length byte, so the loop ends.
                const int32_t sub = ReadCombinedLength(cursor, remaining);
                if (sub < 0)
                {
                    fault = true;
                    return;
                }
                m.subs.emplace_back(cursor, cursor + sub);
                cursor += sub;
                remaining -= static_cast<size_t>(sub);
            }
        }
        else
            m.payload.assign(cursor, cursor + remaining);
        text += " " + MessageText(m);
    }

    // Each entry begins with a space, so DecodeRecord can join this directly to the packet's head.
    std::string text;
    int ackDue = 0;
    bool fault = false;

private:
    ProtocolMode m_Mode;
    // Belongs to one handler, and a new handler is made for each packet, so repeats are detected
    // within a packet and not between packets.
    std::set<uint16_t> m_Seen;
};

// Gives the decoded form: H with the header fields, the received ids in place of the raw window,
// then the messages. Both failure texts begin with "malformed" rather than "H ", which the callers
// use to tell them apart. The acknowledgement type is a parameter because the packet does not
// state it.
std::string DecodeRecord(ProtocolMode mode, uint32_t acks, const Bytes& data)
{
    UserPacketView view;
    if (!SplitUserPacket(data.data(), data.size(), acks, view))
        return "malformed short";
    std::ostringstream head;
    // The session is printed from its bytes in memory, not as a number, because it is kept as the
    // two bytes that were on the wire. Its text is thus the same on any byte order.
    head << "H " << acks << " " << view.header.connectionId << " " << view.header.packetId << " "
         << ToHex(reinterpret_cast<const uint8_t*>(&view.header.session), 2) << " " << view.acks.ackId << " ";
    std::vector<uint16_t> ids;
    // Asks about each id the window can hold, counting back from the acknowledgement id. The cast
    // makes the count wrap: with acknowledgement id 2, distance 3 is id 65535.
    for (uint32_t d = 0; d < view.acks.byteCount * 8u; ++d)
        if (view.acks.Covers(static_cast<uint16_t>(view.acks.ackId - d)))
            ids.push_back(static_cast<uint16_t>(view.acks.ackId - d));
    // Plain numeric order makes the list independent of the window's bit layout. Ids from before a
    // wrap therefore come last, as in 1,2,65535.
    std::sort(ids.begin(), ids.end());
    if (ids.empty())
        head << "-";
    for (size_t i = 0; i < ids.size(); ++i)
        head << (i ? "," : "") << ids[i];
    RecordingHandler handler(mode);
    const WireBodyResult result = mode == kProtocolLegacy ? ReadLegacyBody(view.body, view.bodySize, kHighestTestChannel, handler)
                                                          : ReadCurrentBody(view.body, view.bodySize, kHighestTestChannel, handler);
    // Text recorded before the failure is dropped, so a packet that fails halfway gives the same
    // answer as one that fails at once.
    if (result != kWireBodyOk || handler.fault)
        return "malformed";
    return head.str() + handler.text;
}

// A random input record of the engine's own, in the codec's text form.
std::string RandomRecord(std::mt19937& rng, ProtocolMode mode, uint32_t& acksOut)
{
    // Gives 0 to n - 1; n must not be zero.
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    auto randomBytes = [&](size_t n) {
        Bytes bytes(n);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(rng());
        return bytes;
    };
    const uint32_t acks = pick(5);
    acksOut = acks;
    std::ostringstream out;
    uint16_t ackId = acks ? static_cast<uint16_t>(rng()) : 0;
    // A current window byte covers eight ids ending at a multiple of 8, as 97 to 104 do in the
    // hand-written test, so the acknowledgement id is rounded down to such a multiple: 109 becomes
    // 104.
    if (mode == kProtocolCurrent)
        ackId = static_cast<uint16_t>(ackId & 0xFFF8);
    // The connection id is 1 to 65535. Zero is left out because the system packets have two zero
    // bytes in that place. The window gets the section's size less the two bytes of its id, so
    // type 1 has 4 window bytes.
    out << "H " << acks << " " << 1 + pick(65535) << " " << pick(65536) << " " << ToHex(randomBytes(2)) << " " << ackId << " "
        << (acks ? ToHex(randomBytes(AckSectionSize(acks) - 2)) : "-");
    auto message = [&](int channel) {
        MessageRecord m;
        m.channel = channel;
        const uint8_t bits = QosPropertiesOf(static_cast<uint8_t>(channel)).bits;
        // In legacy, combining is tried just for the kind whose bits are reliable and nothing
        // else, in about one message of three. In current, any kind may be combined, in about one
        // of five.
        m.combined = mode == kProtocolLegacy ? (bits == kQosBitReliable && pick(3) == 0) : pick(5) == 0;
        ChannelHeader fields;
        fields.reliableId = static_cast<uint16_t>(rng());
        // The count is 1 to 128 and is drawn before the index, which must be below it; a count of
        // zero would also make pick divide by zero.
        fields.fragmentCount = static_cast<uint8_t>(1 + pick(128));
        fields.fragmentIndex = static_cast<uint8_t>(pick(fields.fragmentCount));
        fields.fragmentId = static_cast<uint8_t>(rng());
        fields.sequence = static_cast<uint8_t>(rng());
        // Only the fields the kind carries survive the trip: write and read them back into the record.
        uint8_t scratch[8];
        // A combined message of a fragmented kind writes its fragment id alone and reads back as
        // index 0 of 1, so the random index and count must not stay in the record. The longest
        // channel header is 5 bytes, which fits the scratch buffer.
        WriteChannelHeader(scratch, mode, bits, m.combined, fields);
        ReadChannelHeader(scratch, sizeof(scratch), mode, bits, m.combined, m.header);
        // A kind without header bytes has nothing to read back, so its record gets the default
        // header.
        if (ChannelHeaderSize(mode, bits, m.combined) == 0)
            m.header = ChannelHeader();
        // Mostly sizes around 127 and 128, where a length field grows from one byte to two. 124 is
        // there for channel headers: with a 3-byte fragment header the content is exactly 127
        // bytes.
        static const size_t kLengths[] = {0, 1, 124, 126, 127, 128, 129, 300};
        if (m.combined)
        {
            // Zero sub-messages is a valid case, written "0=". Legacy sub-messages have 0 to 100
            // bytes. Half of the current ones come from the first six lengths of the table, up to
            // 128, and the rest have 0 to 199 bytes.
            const uint32_t count = pick(5);
            for (uint32_t i = 0; i < count; ++i)
                m.subs.push_back(randomBytes(mode == kProtocolLegacy ? pick(101) : (pick(2) ? kLengths[pick(6)] : pick(200))));
        }
        else
            m.payload = randomBytes(pick(4) == 0 ? kLengths[pick(8)] : pick(60));
        return MessageText(m);
    };
    // From 0 to 10 items, so packets with an empty body are tried too.
    const uint32_t count = pick(11);
    std::vector<uint16_t> envelopeIds;
    for (uint32_t i = 0; i < count; ++i)
    {
        const int channel = static_cast<int>(pick(11));
        const uint8_t bits = QosPropertiesOf(static_cast<uint8_t>(channel)).bits;
        // In current, reliable messages travel in an envelope that carries the reliable id, and
        // their channel headers leave it out. The all-cost kind is the exception: it keeps the id
        // in its own header, so it stands directly in the body.
        if (mode == kProtocolCurrent && (bits & (kQosBitReliable | kQosBitAllCost)) == kQosBitReliable)
        {
            // About one envelope in six repeats an id used earlier in the same packet, so that the
            // skipping of duplicates is reached; two random 16-bit ids would rarely match.
            const uint16_t id = (!envelopeIds.empty() && pick(6) == 0) ? envelopeIds[pick(static_cast<uint32_t>(envelopeIds.size()))]
                                                                       : static_cast<uint16_t>(rng());
            envelopeIds.push_back(id);
            out << " V" << id;
            // From 0 to 3 messages; an envelope with none is valid.
            const uint32_t inside = pick(4);
            // The channels for which the condition above holds. The list has to change with the
            // kinds, or an envelope would hold messages that do not belong in one.
            static const int kReliableChannels[] = {3, 4, 5, 7, 10};
            for (uint32_t k = 0; k < inside; ++k)
                out << " " << message(kReliableChannels[pick(5)]);
            out << " E";
        }
        else
            out << " " << message(channel);
    }
    return out.str();
}

// The parameter is the generation, so each test below runs once for legacy and once for current.
class WireRoundTrip : public testing::TestWithParam<ProtocolMode>
{
};

TEST_P(WireRoundTrip, CodecPacketsReadAndWrittenByTheEngine)
{
    const ProtocolMode mode = GetParam();
    // Asks for 10000 packets with a fixed seed for each generation, so a failure can be repeated.
    const std::vector<std::string> lines = RunCodec("gen " + std::to_string(mode) + " 10000 " + std::to_string(515 + mode));
    ASSERT_EQ(lines.size(), 10000u) << "the codec did not run";
    int envelopes = 0, combined = 0, twoByteLengths = 0;
    for (const std::string& line : lines)
    {
        // Each line holds the input record, the packet in hex and the decoded record. The two
        // records differ in form: the input gives the raw window and "V7 ... E", the decoded one
        // gives the list of ids and "V7:1" or "V7:0".
        const std::vector<std::string> parts = Split(line, '|');
        ASSERT_EQ(parts.size(), 3u);
        // Skips "H "; atoi then stops at the space after the acknowledgement type.
        const uint32_t acks = static_cast<uint32_t>(std::atoi(parts[0].c_str() + 2));
        const Bytes bytes = FromHex(parts[1]);
        // Checks the writers from the input record and the readers from the bytes separately, so
        // an error made the same way in both engine halves cannot cancel out.
        EXPECT_EQ(ToHex(EncodeRecord(mode, parts[0])), parts[1]) << parts[0];
        EXPECT_EQ(DecodeRecord(mode, acks, bytes), parts[2]) << parts[1];
        for (const std::string& token : Split(parts[2], ' '))
        {
            // The head fields are digits, lower-case hex, commas or "-", apart from the H, so a
            // token starting with V or M can only be an envelope or a message.
            envelopes += token[0] == 'V';
            if (token[0] != 'M')
                continue;
            const std::vector<std::string> fields = Split(token, ':');
            combined += fields[1] == "1";
            // Two hex digits stand for a byte, so 256 characters are about 128 payload bytes, the
            // first size that needs a two-byte length in the current form.
            twoByteLengths += fields[7].size() >= 2 * 128;
        }
        // The checks above do not stop the test, so this ends the loop after the first bad packet
        // instead of reporting up to 10000 of them.
        if (HasFailure())
            break;
    }
    // The table of cases must reach every layout the generator promises.
    EXPECT_GT(combined, 100);
    EXPECT_GT(twoByteLengths, 100);
    // Only the current generation has envelopes, so a legacy run would find none.
    if (mode == kProtocolCurrent)
    {
        EXPECT_GT(envelopes, 1000);
    }
}

TEST_P(WireRoundTrip, EnginePacketsReadByTheCodec)
{
    const ProtocolMode mode = GetParam();
    // A fixed seed again; the standard defines the sequence of mt19937, so the raw numbers are the
    // same with any library.
    std::mt19937 rng(5150 + mode);
    // A writable array, because mkstemp replaces the X characters with the name it creates.
    char path[] = "/tmp/morix-transport-wire-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The stream takes over the descriptor, and fclose below closes both.
    FILE* file = fdopen(fd, "w");
    std::vector<std::string> expected;
    for (int i = 0; i < 10000; ++i)
    {
        uint32_t acks = 0;
        const std::string record = RandomRecord(rng, mode, acks);
        const Bytes bytes = EncodeRecord(mode, record);
        // The expected text comes from the engine's reader, not from the input record, because the
        // two forms differ. The test thus asks whether the engine and the codec read the same
        // bytes alike.
        expected.push_back(DecodeRecord(mode, acks, bytes));
        // rfind from position 0 is a test for the prefix. It ensures that the engine's own packets
        // are well formed, so two equal "malformed" answers cannot pass as agreement.
        ASSERT_EQ(expected.back().rfind("H ", 0), 0u) << record;
        // The generation and the acknowledgement type go before the hex, since the bytes do not
        // tell the codec either of them.
        std::fprintf(file, "%d %u %s\n", int(mode), acks, ToHex(bytes).c_str());
    }
    // Must come before the codec is started, because lines may still wait in the stream's buffer.
    std::fclose(file);
    const std::vector<std::string> decoded = RunCodec(std::string("decode ") + path);
    // Comes before the size check, so the file is removed even when that check ends the test.
    unlink(path);
    ASSERT_EQ(decoded.size(), expected.size());
    for (size_t i = 0; i < decoded.size(); ++i)
    {
        ASSERT_EQ(decoded[i], expected[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, WireRoundTrip, testing::Values(kProtocolLegacy, kProtocolCurrent),
                         [](const testing::TestParamInfo<ProtocolMode>& info) {
                             return info.param == kProtocolLegacy ? "Legacy" : "Current";
                         });

// ---- bytes written by hand from the field tables ----

TEST(WireFormat, VersionTableAndSerialComparisons)
{
    // One version in two roles: the value as the library holds it, which has a single valid byte
    // order, and the field of a connect request, where both orders are accepted. 00 03 00 01 is
    // therefore unknown as held but current in a request.
    struct VersionRow
    {
        LibraryVersion held;
        ProtocolMode asHeld;
        ProtocolMode connect; // as a connect request's field: as read, then byte-reversed
    };
    const VersionRow rows[] = {
        {{{0x01, 0x00, 0x03, 0x00}}, kProtocolCurrent, kProtocolCurrent}, {{{0x00, 0x03, 0x00, 0x01}}, kProtocolUnknown, kProtocolCurrent},
        {{{0x01, 0x00, 0x01, 0x00}}, kProtocolLegacy, kProtocolLegacy},   {{{0x00, 0x01, 0x00, 0x01}}, kProtocolUnknown, kProtocolLegacy},
        {{{0x01, 0x00, 0x02, 0x00}}, kProtocolUnknown, kProtocolUnknown}, {{{0x00, 0x00, 0x00, 0x00}}, kProtocolUnknown, kProtocolUnknown},
    };
    for (const VersionRow& row : rows)
    {
        EXPECT_EQ(ProtocolModeOfVersion(row.held), row.asHeld) << ToHex(row.held.bytes, 4);
        EXPECT_EQ(ProtocolModeOfConnectVersion(row.held.bytes), row.connect) << ToHex(row.held.bytes, 4);
    }
    EXPECT_EQ(ToHex(VersionOfProtocolMode(kProtocolCurrent).bytes, 4), "01000300");
    EXPECT_EQ(ToHex(VersionOfProtocolMode(kProtocolLegacy).bytes, 4), "01000100");
    EXPECT_EQ(ToHex(VersionOfProtocolMode(kProtocolUnknown).bytes, 4), "00000000");
    // A mode value that is neither generation gives the zero version, the same as the unknown
    // mode.
    EXPECT_EQ(ToHex(VersionOfProtocolMode(static_cast<ProtocolMode>(1)).bytes, 4), "00000000");

    struct SerialRow
    {
        uint16_t a, b;
        bool newer16;
    };
    // Ids wrap, so a is newer when it is 1 to 0x7FFF steps ahead of b: 0 is newer than 0xFFFF by
    // one step. At exactly half the range either could be ahead, and the smaller number is taken
    // as newer: 0 beats 0x8000, and 0x8000 does not beat 0. Equal ids are not newer.
    const SerialRow serials[] = {{1, 0, true},       {0, 1, false},     {5, 5, false},     {0x7FFF, 0, true},
                                 {0x8000, 0, false}, {0, 0x8000, true}, {0, 0xFFFF, true}, {0xFFFF, 0, false}};
    for (const SerialRow& row : serials)
        EXPECT_EQ(IsNewerId16(row.a, row.b), row.newer16) << row.a << " " << row.b;
    struct Serial8Row
    {
        uint8_t a, b;
        bool newer8;
    };
    // The same rule with 0x80 as half the range.
    const Serial8Row serials8[] = {{1, 0, true}, {0x7F, 0, true}, {0x80, 0, false}, {0, 0x80, true}, {0, 0xFF, true}, {9, 9, false}};
    for (const Serial8Row& row : serials8)
        EXPECT_EQ(IsNewerId8(row.a, row.b), row.newer8) << int(row.a) << " " << int(row.b);
}

TEST(WireFormat, UserPacketHeaderAndBothAcknowledgementSections)
{
    // Legacy, 64 bits, id 100 with 100, 99 and 68 received: bits 0, 1 and 32 of one integer.
    Bytes legacy(6 + 10);
    UserPacketHeader header;
    header.connectionId = 0x0102;
    header.packetId = 0xA0B1;
    const uint8_t session[2] = {0x5A, 0x3C};
    header.session = ReadSession(session);
    WriteUserPacketHeader(legacy.data(), header);
    AckSection acks;
    acks.ackId = 100;
    acks.byteCount = 8;
    // Mark answers whether the id lies in the window. With acknowledgement id 100 and 8 bytes that
    // is 37 to 100.
    for (uint16_t id : {100, 99, 68})
        EXPECT_TRUE(acks.Mark(id));
    EXPECT_FALSE(acks.Mark(36)) << "64 places back is outside a 64-bit window";
    EXPECT_FALSE(acks.Mark(101)) << "an id newer than the acknowledgement id is outside";
    WriteAckSection(legacy.data() + 6, acks);
    EXPECT_EQ(ToHex(legacy), "0102a0b15a3c"
                             "0064"
                             "0000000100000003");

    // Current, 32 bits, R = 104: byte 0 covers 73..80 (73 the top bit), byte 3 covers 97..104.
    Bytes current(6 + 6);
    WriteUserPacketHeader(current.data(), header);
    AckSection section;
    section.ackId = 104;
    section.byteCount = 4;
    // 97 and 104 are the top and bottom bits of byte 3, giving 81, and 73 and 80 are the same bits
    // of byte 0. The two bytes between cover 81 to 96 and stay zero.
    for (uint16_t id : {104, 97, 73, 80})
        section.Mark(id);
    WriteAckSection(current.data() + 6, section);
    EXPECT_EQ(ToHex(current), "0102a0b15a3c"
                              "0068"
                              "81000081");

    UserPacketView view;
    ASSERT_TRUE(SplitUserPacket(current.data(), current.size(), kAcks32, view));
    EXPECT_EQ(view.header.connectionId, 0x0102);
    EXPECT_EQ(view.header.packetId, 0xA0B1);
    EXPECT_EQ(std::memcmp(&view.header.session, session, 2), 0) << "the session travels as the two bytes kept";
    EXPECT_EQ(view.bodySize, 0u);
    // The range runs past both ends of the window, 73 to 104, so ids too old and ids newer than
    // the acknowledgement id must be reported as not covered.
    for (uint16_t id = 60; id < 110; ++id)
        EXPECT_EQ(view.acks.Covers(id), id == 104 || id == 97 || id == 73 || id == 80) << id;
    EXPECT_FALSE(SplitUserPacket(current.data(), current.size() - 1, kAcks32, view)) << "the section must be whole";
    // Six bytes are a whole packet when no acknowledgement section is expected: a header with an
    // empty body.
    EXPECT_TRUE(SplitUserPacket(current.data(), 6, kAcksNone, view));
    EXPECT_EQ(view.bodySize, 0u);
    // Two bytes of id plus 4, 8, 12 or 16 window bytes for types 1 to 4. Type 0 and the unknown
    // type 5 give 0.
    const size_t sizes[] = {0, 6, 10, 14, 18, 0};
    for (uint32_t type = 0; type < 6; ++type)
        EXPECT_EQ(AckSectionSize(type), sizes[type]) << type;
}

TEST(WireFormat, LengthFieldsEnvelopesAndMessageHeaders)
{
    struct LengthRow
    {
        uint16_t value;
        const char* hex;
    };
    // Up to 127 the length is one byte. Above that it is two bytes, high byte first, with the top
    // bit set as the mark: 300 is 012c and becomes 812c. 32767 is the largest value the remaining
    // 15 bits can hold.
    const LengthRow rows[] = {{0, "00"}, {127, "7f"}, {128, "8080"}, {300, "812c"}, {32767, "ffff"}};
    for (const LengthRow& row : rows)
    {
        uint8_t out[2];
        const size_t size = WriteCurrentLength(out, row.value);
        EXPECT_EQ(ToHex(out, size), row.hex) << row.value;
        EXPECT_EQ(CurrentLengthSize(row.value), size);
    }
    uint8_t out[8];
    // Reusing out in both arguments is fine: the write has finished before ToHex starts to read,
    // whichever argument is evaluated first.
    EXPECT_EQ(ToHex(out, WriteCurrentMessageHeader(out, 4, 127, false)), "047f");
    EXPECT_EQ(ToHex(out, WriteCurrentMessageHeader(out, 4, 128, true)), "fe048080");
    EXPECT_EQ(ToHex(out, WriteEnvelopeHeader(out, 5, 0x0107)), "ff050107");
    EXPECT_EQ(ToHex(out, WriteEnvelopeHeader(out, 130, 0xBEEF)), "ff8082beef");
    // Legacy marks a combined message with the top bit of its 16-bit length, so 5 becomes 8005.
    // Current puts the byte fe before the channel instead.
    EXPECT_EQ(ToHex(out, WriteLegacyMessageHeader(out, 3, 5, true)), "038005");
    EXPECT_EQ(ToHex(out, WriteLegacyMessageHeader(out, 9, 0x1234, false)), "091234");
    EXPECT_EQ(ToHex(out, WriteRelayPrefix(out, 0x0102, 0xA0B0)), "0102a0b0");
    // A legacy connection combining sub-messages of up to 300 bytes writes a 200-byte one in the
    // form the receiver reads, not as a raw byte or two plain bytes.
    EXPECT_EQ(ToHex(out, WriteCombinedLength(out, 200)), "80c8");
    EXPECT_EQ(ToHex(out, WriteCombinedLength(out, 99)), "63");
}

TEST(WireFormat, ChannelHeadersOfEveryKindInBothGenerations)
{
    ChannelHeader fields;
    // Each header byte has a different value, so a field in the wrong place or order shows in the
    // hex.
    fields.reliableId = 0x1234;
    fields.fragmentId = 0x56;
    fields.fragmentIndex = 0x02;
    fields.fragmentCount = 0x03;
    fields.sequence = 0x9A;
    struct Row
    {
        uint8_t qos;
        const char* legacy;
        const char* current;
        const char* currentCombined;
    };
    // Legacy puts the reliable id first for reliable kinds; current drops it except for all-cost.
    // In a current combined message the three fragment bytes shrink to the fragment id. The kinds
    // that are both fragmented and sequenced carry no 9a, so they have no separate sequence byte.
    const Row rows[] = {
        {kQosUnreliable, "", "", ""},
        {kQosUnreliableFragmented, "560203", "560203", "56"},
        {kQosUnreliableSequenced, "9a", "9a", "9a"},
        {kQosReliable, "1234", "", ""},
        {kQosReliableFragmented, "1234560203", "560203", "56"},
        {kQosReliableSequenced, "12349a", "9a", "9a"},
        {kQosStateUpdate, "9a", "9a", "9a"},
        {kQosReliableStateUpdate, "12349a", "9a", "9a"},
        {kQosAllCost, "1234", "1234", "1234"},
        {kQosUnreliableFragmentedSequenced, "560203", "560203", "56"},
        {kQosReliableFragmentedSequenced, "1234560203", "560203", "56"},
    };
    for (const Row& row : rows)
    {
        const uint8_t bits = QosPropertiesOf(row.qos).bits;
        const struct
        {
            ProtocolMode mode;
            bool combined;
            const char* hex;
        } cases[] = {
            {kProtocolLegacy, false, row.legacy}, {kProtocolCurrent, false, row.current}, {kProtocolCurrent, true, row.currentCombined}};
        for (const auto& c : cases)
        {
            uint8_t out[8];
            const size_t size = WriteChannelHeader(out, c.mode, bits, c.combined, fields);
            EXPECT_EQ(ToHex(out, size), c.hex) << int(row.qos) << " mode " << int(c.mode) << " combined " << c.combined;
            EXPECT_EQ(ChannelHeaderSize(c.mode, bits, c.combined), size);
            // Never above the kind's allowance less the channel byte and two length bytes.
            EXPECT_LE(size + 3, QosPropertiesOf(row.qos).headerAllowance) << int(row.qos);
            ChannelHeader read;
            ASSERT_TRUE(ReadChannelHeader(out, size, c.mode, bits, c.combined, read));
            if (size > 0)
            {
                // One byte too few must fail and leave the caller's header as it was; the preset
                // 0x77 would reveal a partial read.
                ChannelHeader untouched;
                untouched.sequence = 0x77;
                EXPECT_FALSE(ReadChannelHeader(out, size - 1, c.mode, bits, c.combined, untouched));
                EXPECT_EQ(untouched.sequence, 0x77);
            }
            if (c.combined && (bits & kQosBitFragmented))
            {
                EXPECT_EQ(read.fragmentIndex, 0);
                EXPECT_EQ(read.fragmentCount, 1) << "a combined message is one whole fragment";
            }
        }
    }
    // Created after the loop, so it captures the message for kind 11, the first one past the
    // table, which falls back to properties with no bits set.
    LogCapture log;
    EXPECT_EQ(QosPropertiesOf(11).bits, 0);
    EXPECT_TRUE(log.Contains("Error: wrong qos type: {11} Unreliable will use instead"));
}

TEST(WireFormat, ReadCombinedLengthRows)
{
    struct Row
    {
        const char* hex;
        size_t remaining;
        int32_t value;
        size_t advance;
    };
    // The result is -1 when the length field or the bytes it announces do not fit in what remains.
    // 7f needs 1 + 127 bytes, so 128 passes and 127 fails; 8100 means 256 and needs 258. A short
    // value in two bytes, such as 8001, is accepted.
    const Row rows[] = {
        {"", 0, -1, 0},     {"00", 1, 0, 1},       {"01", 1, -1, 0},     {"01aa", 2, 1, 1},
        {"80", 1, -1, 0},   {"8001", 2, -1, 0},    {"8001aa", 3, 1, 2},  {"7f", 128, 127, 1},
        {"7f", 127, -1, 0}, {"8100", 258, 256, 2}, {"8100", 257, -1, 0}, {"ffff", 32769, 32767, 2},
    };
    for (const Row& row : rows)
    {
        Bytes bytes = FromHex(row.hex);
        // Pads with zeros up to the stated size, so the sub-message bytes really exist. At least
        // one byte is kept so that the empty row also has a real address for the cursor.
        bytes.resize(std::max<size_t>(row.remaining, 1));
        const uint8_t* cursor = bytes.data();
        size_t remaining = row.remaining;
        EXPECT_EQ(ReadCombinedLength(cursor, remaining), row.value) << row.hex << " " << row.remaining;
        // On failure advance is 0, so the cursor and the count must both be unchanged.
        EXPECT_EQ(cursor, bytes.data() + row.advance) << row.hex;
        EXPECT_EQ(remaining, row.remaining - row.advance) << row.hex;
    }
}

TEST(WireFormat, BodyReaderRows)
{
    const std::string malformed = kMalformedLine;
    const std::string channel11 =
        "Warning: Received packet contains message for non-existing channel {11}. Possible hack attack, connection will be closed.\n";
    const std::string channel254 =
        "Warning: Received packet contains message for non-existing channel {254}. Possible hack attack, connection will be closed.\n";
    const std::string channel255 =
        "Warning: Received packet contains message for non-existing channel {255}. Possible hack attack, connection will be closed.\n";
    struct Row
    {
        ProtocolMode mode;
        const char* body;
        WireBodyResult result;
        // What the handler had recorded when the reader stopped. Messages before the bad place
        // have already been delivered, so a malformed row can have text here.
        const char* messages;
        std::string line;
        int ackDue;
    };
    // "0000ff" delivers an empty message on channel 0, then fails on an envelope mark without a
    // length. "008500aa" announces 0x500 bytes and has one. "ff010007" has a length too small for
    // the two id bytes. In legacy, "000002" announces less than its own three header bytes, and
    // stray bytes that cannot form a header, as in "00000300", make the body malformed.
    // "038005aabb" carries reliable id aabb, which is 43707.
    const Row rows[] = {
        {kProtocolCurrent, "", kWireBodyOk, "", "", 0},
        {kProtocolCurrent, "00", kWireBodyMalformed, "", malformed, 0},
        {kProtocolCurrent, "0000ff", kWireBodyMalformed, " M0:0:0:0:0:0:0:", malformed, 0},
        {kProtocolCurrent, "0000", kWireBodyOk, " M0:0:0:0:0:0:0:", "", 0},
        {kProtocolCurrent, "0001aa", kWireBodyOk, " M0:0:0:0:0:0:0:aa", "", 0},
        {kProtocolCurrent, "0005aa", kWireBodyMalformed, "", malformed, 0},
        {kProtocolCurrent, "0080", kWireBodyMalformed, "", malformed, 0},
        {kProtocolCurrent, "008500aa", kWireBodyMalformed, "", malformed, 0},
        {kProtocolCurrent, "0b00", kWireBodyBadChannel, "", channel11, 0},
        {kProtocolCurrent, "fe0b00", kWireBodyBadChannel, "", channel11, 0},
        // 254 and 255 in the channel place never reach a channel.
        {kProtocolCurrent, "fefe00", kWireBodyBadChannel, "", channel254, 0},
        {kProtocolCurrent, "feff00", kWireBodyBadChannel, "", channel255, 0},
        {kProtocolCurrent, "fe030201bb", kWireBodyOk, " M3:1:0:0:0:0:0:1=bb", "", 0},
        {kProtocolCurrent, "ff", kWireBodyMalformed, "", malformed, 0},
        {kProtocolCurrent, "ff80", kWireBodyMalformed, "", malformed, 0},
        {kProtocolCurrent, "ff010007", kWireBodyMalformed, "", malformed, 0},
        {kProtocolCurrent, "ff05000700", kWireBodyMalformed, "", malformed, 0},
        {kProtocolCurrent, "ff020007", kWireBodyOk, " V7:1", "", 1},
        // A duplicate envelope is skipped whole and what follows it is still read.
        {kProtocolCurrent,
         "ff0400070300"
         "ff0400070301"
         "0001aa",
         kWireBodyOk, " V7:1 M3:0:0:0:0:0:0: V7:0 M0:0:0:0:0:0:0:aa", "", 2},
        {kProtocolCurrent, "ff800400070300", kWireBodyOk, " V7:1 M3:0:0:0:0:0:0:", "", 1},
        {kProtocolLegacy, "", kWireBodyOk, "", "", 0},
        {kProtocolLegacy, "000003", kWireBodyOk, " M0:0:0:0:0:0:0:", "", 0},
        {kProtocolLegacy, "000002", kWireBodyMalformed, "", malformed, 0},
        {kProtocolLegacy, "00000300", kWireBodyMalformed, " M0:0:0:0:0:0:0:", malformed, 0},
        {kProtocolLegacy, "0000030000", kWireBodyMalformed, " M0:0:0:0:0:0:0:", malformed, 0},
        {kProtocolLegacy, "000005aa", kWireBodyMalformed, "", malformed, 0},
        {kProtocolLegacy, "0b0003", kWireBodyBadChannel, "", channel11, 0},
        {kProtocolLegacy, "ff0003", kWireBodyBadChannel, "", channel255, 0},
        // 0x8005: combined, total 5 bytes: the 2-byte reliable id of channel 3 and no sub-message.
        {kProtocolLegacy, "038005aabb", kWireBodyOk, " M3:1:43707:0:0:0:0:0=", "", 0},
        {kProtocolLegacy,
         "0380060102"
         "00",
         kWireBodyOk, " M3:1:258:0:0:0:0:1=", "", 0},
    };
    for (const Row& row : rows)
    {
        const Bytes body = FromHex(row.body);
        // A new capture for each row, made before the reader runs, so that the lines checked below
        // come from this row alone.
        LogCapture log;
        RecordingHandler handler(row.mode);
        const WireBodyResult result = row.mode == kProtocolLegacy ? ReadLegacyBody(body.data(), body.size(), kHighestTestChannel, handler)
                                                                  : ReadCurrentBody(body.data(), body.size(), kHighestTestChannel, handler);
        EXPECT_EQ(result, row.result) << row.body;
        EXPECT_EQ(handler.text, row.messages) << row.body;
        EXPECT_EQ(handler.ackDue, row.ackDue) << row.body;
        const std::vector<std::string> lines = log.Messages();
        // A row with no expected line demands silence, so a good body that logs a warning fails as
        // well.
        if (row.line.empty())
            EXPECT_TRUE(lines.empty()) << row.body << ": " << (lines.empty() ? "" : lines[0]);
        else
        {
            // Exactly one line, even when the error lies inside an envelope; the assert also
            // protects the index below.
            ASSERT_EQ(lines.size(), 1u) << row.body;
            EXPECT_EQ(lines[0], row.line) << row.body;
        }
    }
}

// The system packets the codec writes, as the engine writes them and reads them back.
TEST(WireFormat, SystemPacketsBothWaysWithTheCodec)
{
    std::vector<std::pair<std::string, Bytes>> codec;
    for (const std::string& line : RunCodec("sys"))
    {
        const std::vector<std::string> parts = Split(line, '|');
        codec.emplace_back(parts[0], FromHex(parts[1]));
    }
    // One for each name looked up below: three connects, four disconnects, a ping, five relay
    // packets and two broadcasts.
    ASSERT_EQ(codec.size(), 15u) << "the codec did not run";
    // Returns a reference to the bytes in codec, which must not change afterwards. An unknown name
    // is reported as a failure and gives an empty packet.
    auto find = [&](const std::string& name) -> const Bytes& {
        for (const auto& entry : codec)
            if (entry.first == name)
                return entry.second;
        ADD_FAILURE() << name;
        static const Bytes none;
        return none;
    };
    const uint8_t s1[2] = {0x13, 0x57};
    const uint8_t s2[2] = {0x9b, 0xdf};
    const uint8_t network[8] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
    // Shared by all the writers below. Each starts at the front again, so a result must be
    // compared before the next write, and only up to the size returned.
    uint8_t out[128];

    struct ConnectRow
    {
        const char* name;
        ProtocolMode mode;
        bool relay;
        uint16_t packetId, own, peer;
        uint32_t crc;
        const char* handHex;
    };
    // Current writes the version and checksum high byte first. Legacy writes both reversed:
    // 00010001 for version 01000100, and efbeadde for deadbeef. A relay request has type byte 02
    // instead of 01 and adds the two node ids and the network id.
    const ConnectRow connects[] = {
        {"connect-current", kProtocolCurrent, false, 0x1234, 7, 0, 0xDEADBEEF,
         "000001"
         "1234"
         "1357"
         "0007"
         "0000"
         "01000300"
         "deadbeef"},
        {"connect-legacy", kProtocolLegacy, false, 0x1234, 7, 9, 0xDEADBEEF,
         "000001"
         "1234"
         "1357"
         "0007"
         "0009"
         "00010001"
         "efbeadde"},
        {"connect-relay", kProtocolCurrent, true, 0xFFFE, 300, 2, 0x01020304,
         "000002"
         "fffe"
         "1357"
         "012c"
         "0002"
         "01000300"
         "01020304"
         "0102"
         "0304"
         "a0a1a2a3a4a5a6a7"},
    };
    for (const ConnectRow& row : connects)
    {
        ConnectRequest request;
        request.relay = row.relay;
        request.packetId = row.packetId;
        request.session = ReadSession(s1);
        request.senderConnectionId = row.own;
        request.receiverConnectionId = row.peer;
        request.senderNodeId = 0x0102;
        request.peerNodeId = 0x0304;
        std::memcpy(request.networkId, network, 8);
        // Fills the version and checksum fields in the byte order of the given mode; the other
        // fields look the same in both.
        SetConnectFields(request, row.mode, row.crc);
        const size_t size = WriteConnectRequest(out, request);
        EXPECT_EQ(ToHex(out, size), row.handHex) << row.name;
        EXPECT_EQ(ToHex(out, size), ToHex(find(row.name))) << row.name;
        ConnectRequest read;
        ASSERT_TRUE(ReadConnectRequest(find(row.name).data(), find(row.name).size(), read)) << row.name;
        EXPECT_EQ(read.relay, row.relay);
        EXPECT_EQ(read.packetId, row.packetId);
        EXPECT_EQ(read.session, request.session);
        EXPECT_EQ(read.senderConnectionId, row.own);
        EXPECT_EQ(read.receiverConnectionId, row.peer);
        EXPECT_EQ(ProtocolModeOfConnectVersion(read.versionField), row.mode);
        EXPECT_TRUE(ConnectCrcMatches(row.mode, read.crcField, row.crc));
        // A checksum that differs in one bit must fail, also in the legacy mode that accepts two
        // byte orders.
        EXPECT_FALSE(ConnectCrcMatches(row.mode, read.crcField, row.crc ^ 1));
        if (row.relay)
        {
            EXPECT_EQ(read.senderNodeId, 0x0102);
            EXPECT_EQ(read.peerNodeId, 0x0304);
            EXPECT_EQ(std::memcmp(read.networkId, network, 8), 0);
        }
        EXPECT_FALSE(ReadConnectRequest(find(row.name).data(), find(row.name).size() - 1, read)) << "exact sizes only";
    }
    // The legacy checksum matches in either byte order, the current one only as stored.
    const uint8_t swapped[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    // The bytes DE AD BE EF are 0xDEADBEEF read from the front and 0xEFBEADDE read from the back.
    EXPECT_TRUE(ConnectCrcMatches(kProtocolLegacy, swapped, 0xDEADBEEF));
    EXPECT_TRUE(ConnectCrcMatches(kProtocolLegacy, swapped, 0xEFBEADDE));
    EXPECT_FALSE(ConnectCrcMatches(kProtocolCurrent, swapped, 0xEFBEADDE));

    struct DisconnectRow
    {
        const char* name;
        const uint8_t* session;
        uint16_t own, peer;
        ProtocolMode mode;
        uint8_t reason;
        const char* handHex;
    };
    const uint8_t zero[2] = {0, 0};
    // The version field here is reversed for both generations: current is 00030001, unlike the
    // 01000300 of a connect request. The refusal row has a zero session and sender id, and an
    // unknown mode is sent as a zero version.
    const DisconnectRow disconnects[] = {
        {"disconnect-current", s2, 5, 6, kProtocolCurrent, 0,
         "000003"
         "0000"
         "9bdf"
         "0005"
         "0006"
         "00030001"
         "00"},
        {"disconnect-legacy", s2, 5, 6, kProtocolLegacy, 10,
         "000003"
         "0000"
         "9bdf"
         "0005"
         "0006"
         "00010001"
         "0a"},
        {"disconnect-refusal", zero, 0, 6, kProtocolLegacy, 9,
         "000003"
         "0000"
         "0000"
         "0000"
         "0006"
         "00010001"
         "09"},
        {"disconnect-none", s2, 5, 6, kProtocolUnknown, 4,
         "000003"
         "0000"
         "9bdf"
         "0005"
         "0006"
         "00000000"
         "04"},
    };
    for (const DisconnectRow& row : disconnects)
    {
        DisconnectPacket packet;
        packet.session = ReadSession(row.session);
        packet.senderConnectionId = row.own;
        packet.receiverConnectionId = row.peer;
        packet.reason = row.reason;
        SetDisconnectVersion(packet, row.mode);
        const size_t size = WriteDisconnect(out, packet);
        EXPECT_EQ(ToHex(out, size), row.handHex) << row.name;
        EXPECT_EQ(ToHex(out, size), ToHex(find(row.name))) << row.name;
        DisconnectPacket read;
        ASSERT_TRUE(ReadDisconnect(find(row.name).data(), find(row.name).size(), read));
        EXPECT_EQ(read.reason, row.reason);
        EXPECT_EQ(read.receiverConnectionId, row.peer);
        // The mode must come back from the version field in each case, the unknown one included.
        EXPECT_EQ(ProtocolModeOfDisconnect(read), row.mode);
    }

    PingPacket ping;
    ping.packetId = 0xBEEF;
    ping.session = ReadSession(s1);
    ping.senderConnectionId = 7;
    ping.receiverConnectionId = 8;
    ping.sentTime = 0x01020304;
    ping.echoedTime = 0xA0B0C0D0;
    ping.holdTime = 17;
    ping.overflowPercent = 5;
    ping.lossPercent = 12;
    ping.receiverSession = ReadSession(s2);
    size_t size = WritePing(out, ping);
    // The two sessions travel differently: the sender's 1357 goes out as kept, while the
    // receiver's 9bdf goes out with its bytes swapped as df9b. The hold time 17 takes four bytes,
    // the two percentages one byte each.
    EXPECT_EQ(ToHex(out, size), "000004"
                                "beef"
                                "1357"
                                "0007"
                                "0008"
                                "01020304"
                                "a0b0c0d0"
                                "00000011"
                                "05"
                                "0c"
                                "df9b");
    EXPECT_EQ(ToHex(out, size), ToHex(find("ping")));
    PingPacket readPing;
    ASSERT_TRUE(ReadPing(find("ping").data(), find("ping").size(), readPing));
    // Compares the raw bytes of the two structs, so all the fields set above must survive the
    // trip, the swapped session among them.
    EXPECT_EQ(std::memcmp(&readPing, &ping, sizeof(ping)), 0);

    RelayJoinRequest join;
    std::memcpy(join.networkId, network, 8);
    for (int i = 0; i < 8; ++i)
        join.sourceId[i] = static_cast<uint8_t>(0x10 + i);
    join.nodeId = 0x0405;
    size = WriteRelayJoinRequest(out, join);
    EXPECT_EQ(ToHex(out, size), "000005"
                                "00010100"
                                "a0a1a2a3a4a5a6a7"
                                "1011121314151617"
                                "0405"
                                "0000");
    EXPECT_EQ(ToHex(out, size), ToHex(find("relay-join")));
    RelayJoinRequest readJoin;
    ASSERT_TRUE(ReadRelayJoinRequest(find("relay-join").data(), find("relay-join").size(), readJoin));
    EXPECT_EQ(readJoin.nodeId, 0x0405);

    // The answer starts with the same three bytes 000005 as the request, so the caller has to know
    // which of the two it is reading.
    RelayJoinAnswer answer;
    answer.connectionId = 3;
    answer.peerNodeId = 0x0506;
    answer.ownNodeId = 0x0708;
    size = WriteRelayJoinAnswer(out, answer);
    // The order is connection, peer node, own node. The three values differ, so two swapped fields
    // would show.
    EXPECT_EQ(ToHex(out, size), "000005"
                                "00"
                                "0003"
                                "0506"
                                "0708");
    EXPECT_EQ(ToHex(out, size), ToHex(find("relay-answer")));
    RelayJoinAnswer readAnswer;
    ASSERT_TRUE(ReadRelayJoinAnswer(find("relay-answer").data(), find("relay-answer").size(), readAnswer));
    EXPECT_EQ(readAnswer.ownNodeId, 0x0708);

    // Used for the leave request and then for the keep-alive. Their ids differ, so a value left
    // from the first read cannot satisfy the second check.
    uint16_t node = 0;
    EXPECT_EQ(ToHex(out, WriteRelayLeaveRequest(out, 0x0A0B)), ToHex(find("relay-leave")));
    ASSERT_TRUE(ReadRelayLeaveRequest(find("relay-leave").data(), find("relay-leave").size(), node));
    EXPECT_EQ(node, 0x0A0B);
    EXPECT_EQ(ToHex(out, WriteRelayLeaveNotice(out, network)), "000006"
                                                               "a0a1a2a3a4a5a6a7");
    EXPECT_EQ(ToHex(out, WriteRelayLeaveNotice(out, network)), ToHex(find("relay-leave-notice")));
    uint8_t readNetwork[8];
    ASSERT_TRUE(ReadRelayLeaveNotice(find("relay-leave-notice").data(), find("relay-leave-notice").size(), readNetwork));
    EXPECT_EQ(std::memcmp(readNetwork, network, 8), 0);
    EXPECT_EQ(ToHex(out, WriteRelayKeepAlive(out, 0x0C0D)), ToHex(find("relay-keepalive")));
    ASSERT_TRUE(ReadRelayKeepAlive(find("relay-keepalive").data(), find("relay-keepalive").size(), node));
    EXPECT_EQ(node, 0x0C0D);

    for (const char* name : {"broadcast", "broadcast-empty"})
    {
        BroadcastPacket broadcast;
        broadcast.port = 7777;
        broadcast.key = 0x11223344;
        broadcast.version = 2;
        broadcast.subversion = 3;
        // The packet holds a pointer to this text and not a copy, so the string has to live until
        // the write is done.
        const std::string payload = std::strcmp(name, "broadcast") == 0 ? "hello" : "";
        broadcast.payload = reinterpret_cast<const uint8_t*>(payload.data());
        broadcast.payloadSize = payload.size();
        size = WriteBroadcast(out, broadcast);
        EXPECT_EQ(ToHex(out, size), ToHex(find(name))) << name;
        BroadcastPacket read;
        ASSERT_TRUE(ReadBroadcast(find(name).data(), find(name).size(), read)) << name;
        EXPECT_EQ(read.port, 7777);
        // Built from pointer and size, because the payload has no terminating zero; the empty
        // broadcast gives an empty string.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.payload), read.payloadSize), payload);
        EXPECT_EQ(CheckBroadcastCredentials(read, 0x11223344, 2, 3), kReceiptPass);
    }
    // With no payload the packet is just its fixed part of 49 bytes, the smallest broadcast the
    // reader accepts.
    EXPECT_EQ(find("broadcast-empty").size(), 49u);
    BroadcastPacket short48;
    EXPECT_FALSE(ReadBroadcast(find("broadcast-empty").data(), 48, short48)) << "48 bytes are no broadcast";
}
} // namespace MORIX_TEST_LOCAL
