/*
 * Turns a scene entry's transport block of JSON into a ListedTransport and checks that its values
 * fit together. kTransportReading exposes Read, which first checks the scene's cubes and then has
 * ReadTransport take the block field by field. Problems are reported through the SceneReader
 * passed in. The result is shared as const, so its holders only read it.
 */
#include "Tools/SampleGame/Scenes/Transport/TransportEntry.h"

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace TransportEntryReading
{
ListedTransport ReadTransport(SceneReader& read, const JsonValue& value)
{
    ListedTransport out;
    out.port = read.Whole(value, "port", 1024, 65535);
    out.protocol = read.Text(value, "protocol");
    if (out.protocol != "udp" && out.protocol != "ws")
        read.Failed("the transport's \"protocol\" is neither \"udp\" nor \"ws\": \"" + out.protocol + "\"");
    out.connections = read.Whole(value, "connections", 1, 64);
    const JsonValue& channels = read.Member(value, "channels");
    // Order counts as well as spelling: element i must equal kChannels[i], so the same three names
    // rearranged are refused.
    static const char* const kChannels[] = {"reliable", "stateUpdate", "reliableFragmented"};
    if (!channels.IsArray() || channels.Size() != 3)
        read.Failed("the transport's \"channels\" are not the three channels reliable, stateUpdate, reliableFragmented");
    else
        for (rapidjson::SizeType i = 0; i < channels.Size(); ++i)
        {
            // An element that is not a string becomes empty text, which matches no channel name,
            // so the comparison below reports it.
            const std::string name = channels[i].IsString() ? channels[i].GetString() : "";
            if (name != kChannels[i])
                read.Failed("the transport's channel " + std::to_string(i) + " is not " + kChannels[i] + ": \"" + name + "\"");
            out.channels.push_back(name);
        }
    out.turnsPerSecond = read.Number(value, "turnsPerSecond");
    out.captureFramerate = read.Whole(value, "captureFramerate", 1, 1000);
    const JsonValue& host = read.Member(value, "host");
    const JsonValue& join = read.Member(value, "join");
    out.hostCenter = read.Vector2Of(host, "center");
    out.hostRadius = read.Number(host, "radius");
    out.hostPhase = read.Number(host, "phase");
    out.joinCenter = read.Vector2Of(join, "center");
    out.joinRadius = read.Number(join, "radius");
    out.joinPhase = read.Number(join, "phase");
    // Negated ranges refuse a NaN too, since its comparisons are all false; 0 and 100 themselves
    // are refused.
    if (!(out.turnsPerSecond > 0.0f && out.turnsPerSecond < 100.0f) || !(out.hostRadius > 0.0f && out.hostRadius < 100.0f) ||
        !(out.joinRadius > 0.0f && out.joinRadius < 100.0f))
        read.Failed("the transport's \"turnsPerSecond\" or a side's \"radius\" is not above 0 and below 100");
    const JsonValue& messages = read.Member(value, "messages");
    out.messageCount = read.Whole(messages, "count", 1, 100000);
    out.largest = read.Whole(messages, "largest", 1, 65000);
    out.sizeStep = read.Whole(messages, "sizeStep", 1, 65000);
    out.fragmentAbove = read.Whole(messages, "fragmentAbove", 1, 1400);
    // The range fits signed and unsigned 32-bit integers alike, so the cast keeps the value.
    out.seed = static_cast<uint32_t>(read.Whole(messages, "seed", 0, 0x7FFFFFFF));
    out.disconnectFrame = read.Whole(value, "disconnectFrame", 1, 100000);
    out.calls = read.BoolOr(value, "calls", true);
    // Messages go one a frame, numbered from 0: with a count of 300 the last is number 299, so a
    // disconnectFrame of 300 passes and 299 is refused.
    if (out.disconnectFrame < out.messageCount)
        read.Failed("the transport's \"disconnectFrame\" comes before its last message is sent");
    return out;
}

std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    // AddSide puts the host on cube 0 and the joiner on cube 1; further cubes are accepted.
    if (scene.cubes.size() < 2)
        read.Failed("the transport scene " + scene.name + " has not the two cubes of its host and its joiner");
    return std::make_shared<const ListedTransport>(ReadTransport(read, value));
}
} // namespace TransportEntryReading

const SampleSceneKindReading kTransportReading = {&TransportEntryReading::Read};
} // namespace morix
