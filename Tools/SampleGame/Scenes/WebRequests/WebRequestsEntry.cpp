/*
 * Turns the "web" entry of a listed scene into a ListedWebRequests, and makes text and binary
 * payloads from a size and a seed. kWebRequestsReading pairs that name with Read, which wraps what
 * ReadWebRequests collects in a shared read-only entry. The two generators keep no state between
 * calls: each starts its own NextValue sequence from the seed it is given.
 */
#include "Tools/SampleGame/Scenes/WebRequests/WebRequestsEntry.h"

#include <cctype>

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace
{
// xorshift32: a fixed sequence from the seed (0 is taken as 1, which xorshift cannot leave).
uint32_t NextValue(uint32_t& state)
{
    // Each step works on the result of the one before, so order and shifts define the sequence: 1
    // becomes 8193, the right shift adds nothing, and the last step gives 270369.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}
} // namespace

std::string WebRequestsTextOf(int32_t bytes, uint32_t seed)
{
    static const char* const kWords[] = {"request", "server", "header", "body", "cache", "bundle", "texture", "redirect", "stream", "echo"};
    uint32_t state = seed != 0 ? seed : 1;
    std::string text;
    text.reserve(static_cast<size_t>(bytes) + 64);
    for (int32_t line = 0; static_cast<int32_t>(text.size()) < bytes; ++line)
    {
        text += "line " + std::to_string(line) + ":";
        // The remainder is 0 to 7, so a line has 3 to 10 words; with seed 1 the first value,
        // 270369, leaves 1 and gives 4.
        const uint32_t words = 3 + NextValue(state) % 8;
        for (uint32_t i = 0; i < words; ++i)
            text += std::string(" ") + kWords[NextValue(state) % 10] + std::to_string(NextValue(state) % 1000);
        text += "\n";
    }
    // Cut at the size; the last line may be cut short.
    text.resize(static_cast<size_t>(bytes > 0 ? bytes : 0));
    return text;
}

// Takes one generator step per byte and keeps its top eight bits; with seed 1 the first byte is
// 270369 >> 24 = 0. A zero or negative size gives an empty body, and seeds 0 and 1 give the same
// one.
std::vector<uint8_t> WebRequestsBodyOf(int32_t bytes, uint32_t seed)
{
    uint32_t state = seed != 0 ? seed : 1;
    std::vector<uint8_t> body(static_cast<size_t>(bytes > 0 ? bytes : 0));
    for (uint8_t& byte : body)
        byte = static_cast<uint8_t>(NextValue(state) >> 24);
    return body;
}

namespace WebRequestsEntryReading
{
bool IsHexHash(const std::string& text)
{
    if (text.size() != 32)
        return false;
    // isxdigit is undefined for most negative values, which a plain char can hold, hence the cast.
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

std::string PathOf(SceneReader& read, const JsonValue& object, const char* name)
{
    std::string path = read.Text(object, name);
    if (path.empty() || path[0] != '/')
        read.Failed(std::string("the web requests' \"") + name + "\" is not a path from the server's root: \"" + path + "\"");
    return path;
}

ListedWebRequests ReadWebRequests(SceneReader& read, const JsonValue& value)
{
    ListedWebRequests out;
    out.folder = read.Text(value, "folder");
    const JsonValue& texture = read.Member(value, "texture");
    out.texture.file = read.Text(texture, "file");
    out.texture.size = read.Whole(texture, "size", 16, 4096);
    out.texture.columns = read.Whole(texture, "columns", 1, 64);
    const JsonValue& blocks = read.Member(texture, "blocks");
    const rapidjson::SizeType count = blocks.IsArray() ? blocks.Size() : 0;
    // The order matters: a nonzero count that is a multiple of the columns makes at least one row,
    // so the last remainder has no zero divisor. Size 64 with 4 columns and 8 blocks passes, as 2
    // rows of blocks 16 wide and 32 high.
    if (count == 0 || count % static_cast<rapidjson::SizeType>(out.texture.columns) != 0 || out.texture.size % out.texture.columns != 0 ||
        out.texture.size % static_cast<int32_t>(count / out.texture.columns) != 0)
        read.Failed("the web texture's \"blocks\" do not fill whole rows of its \"columns\" over its \"size\"");
    for (rapidjson::SizeType i = 0; i < count; ++i)
    {
        const JsonValue& block = blocks[i];
        std::array<uint8_t, 3> rgb = {};
        for (rapidjson::SizeType c = 0; c < 3; ++c)
        {
            // The shape is tested before block[c], since indexing needs an array of that length. A
            // bad channel ends the block, and the channels not yet read stay 0.
            if (!block.IsArray() || block.Size() != 3 || !block[c].IsInt() || block[c].GetInt() < 0 || block[c].GetInt() > 255)
            {
                read.Failed("a web texture block is not three bytes");
                break;
            }
            rgb[c] = static_cast<uint8_t>(block[c].GetInt());
        }
        out.texture.blocks.push_back(rgb);
    }
    const JsonValue& text = read.Member(value, "text");
    out.textFile = read.Text(text, "file");
    out.textBytes = read.Whole(text, "bytes", 1, 64 << 20);
    // Seed 0 is allowed because the generators start from 1 in its place; the upper limit is the
    // largest int32_t.
    out.textSeed = static_cast<uint32_t>(read.Whole(text, "seed", 0, 0x7FFFFFFF));
    const JsonValue& redirects = read.Member(value, "redirects");
    out.firstHop = PathOf(read, redirects, "first");
    out.secondHop = PathOf(read, redirects, "second");
    const JsonValue& post = read.Member(value, "post");
    out.postPath = PathOf(read, post, "path");
    out.postRedirected = PathOf(read, post, "redirected");
    out.postBody = read.Text(post, "body");
    out.postHeader = read.Text(post, "header");
    out.postValue = read.Text(post, "value");
    const JsonValue& bundle = read.Member(value, "bundle");
    out.bundleFile = read.Text(bundle, "file");
    out.bundleName = read.Text(bundle, "name");
    out.bundleHash = read.Text(bundle, "hash");
    if (!IsHexHash(out.bundleHash))
        read.Failed("the web bundle's \"hash\" is not 32 hex digits: \"" + out.bundleHash + "\"");
    out.materialName = read.Text(bundle, "material");
    out.materialColor = read.ColorOf(read.Member(bundle, "color"), "color", 4);
    const JsonValue& stream = read.Member(value, "stream");
    out.streamFile = read.Text(stream, "file");
    out.streamBytes = read.Whole(stream, "bytes", 1, 64 << 20);
    out.streamSeed = static_cast<uint32_t>(read.Whole(stream, "seed", 0, 0x7FFFFFFF));
    out.streamBuffer = read.Whole(stream, "buffer", 16, 1 << 20);
    out.slowPath = PathOf(read, value, "slow");
    out.closedUrl = read.Text(value, "closed");
    // rfind from position 0 can match only at the start, so this is a prefix test.
    if (out.closedUrl.rfind("http://127.0.0.1:", 0) != 0)
        read.Failed("the web requests' \"closed\" is not a URL of 127.0.0.1: \"" + out.closedUrl + "\"");
    return out;
}

std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    (void)scene;
    return std::make_shared<const ListedWebRequests>(ReadWebRequests(read, value));
}
} // namespace WebRequestsEntryReading

const SampleSceneKindReading kWebRequestsReading = {&WebRequestsEntryReading::Read, "web"};
} // namespace morix
