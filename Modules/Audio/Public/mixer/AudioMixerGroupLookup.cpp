#include "Modules/Audio/Public/mixer/AudioMixerGroupLookup.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Modules/Audio/Public/AudioEffectDefinition.h"
#include "Modules/Audio/Public/mixer/audiomixerruntime.h"

namespace morix
{
namespace
{
uint32_t FindGUID(const BlobArray<GUID>& guids, const GUID& guid)
{
    for (uint32_t i = 0; i < guids.size(); ++i)
        if (guids[i] == guid)
            return i;
    return kAudioMixerNoIndex;
}

const char* GroupNameAt(const AudioMixerConstant& constant, uint32_t group)
{
    const char* name = AudioMixerNameAt(constant.groupNameBuffer, group);
    return name != nullptr ? name : "";
}

void AppendSegment(String& path, const char* name)
{
    path.push_back('/');
    path.AppendCString(name);
}

void AppendSegment(String& path, const AudioMixerConstant& constant, uint32_t group) { AppendSegment(path, GroupNameAt(constant, group)); }
} // namespace

uint32_t FindAudioMixerGroupIndex(const AudioMixerConstant& constant, const GUID& group) { return FindGUID(constant.groupGUIDs, group); }

uint32_t FindAudioMixerEffectIndex(const AudioMixerConstant& constant, const GUID& effect) { return FindGUID(constant.effectGUIDs, effect); }

FMOD::ChannelGroup* GetAudioMixerGroupChannelGroup(const AudioMixerConstant& constant, const AudioMixerMemory& memory, const GUID& group)
{
    const uint32_t g = FindAudioMixerGroupIndex(constant, group);
    if (g == kAudioMixerNoIndex || g >= memory.groupCount)
        return nullptr;
    return memory.groupMutedFlags[g] != 0 ? memory.muteGroup : memory.groupChannelGroups[g];
}

const char* GetAudioMixerGroupName(const AudioMixerConstant& constant, const GUID& group)
{
    const uint32_t g = FindAudioMixerGroupIndex(constant, group);
    return g == kAudioMixerNoIndex ? "" : GroupNameAt(constant, g);
}

String GetAudioMixerGroupPath(const AudioMixerConstant& constant, const GUID& group)
{
    const uint32_t count = constant.groups.size();
    const uint32_t first = FindAudioMixerGroupIndex(constant, group);
    if (first == kAudioMixerNoIndex || first >= count)
        return String();
    uint32_t g = first;
    // The chain from the group up to its root, then written root first: the same text as
    // inserting each name and "/" at the front, without moving the text once per level.
    dynamic_array<uint32_t> chain(kMemTempAlloc);
    for (;;)
    {
        if (chain.size() >= count)
        {
            MORIX_LOG_ERROR("AudioMixer: the parents of group %u form a cycle", first);
            return String();
        }
        chain.push_back(g);
        const int32_t parent = constant.groups[g].parentConstantIndex;
        if (parent == -1)
            break;
        if (parent < 0 || static_cast<uint32_t>(parent) >= count)
        {
            MORIX_LOG_ERROR("AudioMixer: group %u has a parent out of range (%d)", g, parent);
            return String();
        }
        g = static_cast<uint32_t>(parent);
    }
    String path;
    for (size_t i = chain.size(); i-- > 0;)
        AppendSegment(path, constant, chain[i]);
    return path;
}

void FindAudioMixerGroupsByPath(const AudioMixerConstant& constant, const char* text, dynamic_array<GUID>& groups)
{
    groups.clear();
    const uint32_t count = constant.groups.size();
    if (count == 0 || constant.groupGUIDs.size() < count)
        return;
    if (text == nullptr)
        text = "";
    // The children of every group in constant order, listed in one pass (a stable counting
    // sort by parent, the roots under the virtual root in slot count): the walk then visits each
    // group once instead of rescanning every group for the children of each. A group whose
    // parent is out of range, or that sits in a parent cycle, is under no root: never visited.
    dynamic_array<uint32_t> offsets(kMemTempAlloc);
    offsets.resize_initialized(count + 2, 0);
    dynamic_array<uint32_t> children(kMemTempAlloc);
    children.resize_initialized(count, 0);
    auto slotOf = [&](uint32_t g) -> uint32_t {
        const int32_t parent = constant.groups[g].parentConstantIndex;
        if (parent == -1)
            return count;
        return parent >= 0 && static_cast<uint32_t>(parent) < count ? static_cast<uint32_t>(parent) : kAudioMixerNoIndex;
    };
    for (uint32_t g = 0; g < count; ++g)
        if (const uint32_t slot = slotOf(g); slot != kAudioMixerNoIndex)
            ++offsets[slot + 1];
    for (uint32_t s = 0; s <= count; ++s)
        offsets[s + 1] += offsets[s];
    {
        dynamic_array<uint32_t> cursor(kMemTempAlloc);
        cursor.assign(offsets.begin(), offsets.end());
        for (uint32_t g = 0; g < count; ++g)
            if (const uint32_t slot = slotOf(g); slot != kAudioMixerNoIndex)
                children[cursor[slot]++] = g;
    }

    // The names in one walk of the buffer (asking for each by index would walk it from the
    // start every time): the same names, "" for any the buffer does not hold whole.
    dynamic_array<const char*> names(kMemTempAlloc);
    names.resize_initialized(count, "");
    {
        const BlobArray<char>& buffer = constant.groupNameBuffer;
        uint32_t start = 0;
        for (uint32_t g = 0; g < count && start < buffer.size(); ++g)
        {
            uint32_t end = start;
            while (end < buffer.size() && buffer[end] != '\0')
                ++end;
            if (end == buffer.size())
                break;
            names[g] = buffer.data() + start;
            start = end + 1;
        }
    }

    // Depth first from the virtual root with an empty path: a group is tested when it is
    // reached, before its children.
    struct Frame
    {
        uint32_t next; // the next entry of children to visit
        uint32_t end;
        size_t pathLength; // the path of the frame's group
    };
    dynamic_array<Frame> stack(kMemTempAlloc);
    stack.push_back(Frame{offsets[count], offsets[count + 1], 0});
    String path(kMemTempAlloc);
    while (!stack.empty())
    {
        Frame& top = stack.back();
        if (top.next == top.end)
        {
            stack.pop_back();
            continue;
        }
        const uint32_t g = children[top.next++];
        path.resize(top.pathLength);
        AppendSegment(path, names[g]);
        if (std::strstr(path.c_str(), text) != nullptr)
            groups.push_back(constant.groupGUIDs[g]);
        stack.push_back(Frame{offsets[g], offsets[g + 1], path.length()});
    }
}

const AudioEffectDefinition* FindAudioMixerPluginDefinition(const AudioMixerConstant& constant, int32_t type)
{
    if (type < kMixerEffectFirstPlugin)
        return nullptr;
    const char* name = AudioMixerNameAt(constant.pluginEffectNameBuffer, static_cast<uint32_t>(type - kMixerEffectFirstPlugin));
    return name != nullptr ? FindAudioEffectDefinition(name) : nullptr;
}
} // namespace morix
