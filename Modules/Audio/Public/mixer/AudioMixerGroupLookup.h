#pragma once
// What the mixer assets ask of a mixer's groups and effects by GUID, name and path: the channel
// group a source routed to a group plays into (the silent "MuteGroup" while the group is muted,
// so its sources go on playing unheard), a group's name and slash path (/Master/Music), the
// groups whose path contains a text, and the registered definition of a plug-in effect.
//
// GUIDs compare as four 32-bit words and every lookup takes the first equal entry in constant
// order. Parent indices come from files: a walk up the parents that leaves the group list or
// runs longer than the group count stops with an error instead of looping.
//
// Threads: main thread; nothing here changes the constant or the record.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/GUID.h"
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include "PlatformLayers/SoundEngine/SoundEngine.h"

namespace morix
{
struct AudioMixerMemory;
struct AudioEffectDefinition;

// Group or effect index of the GUID; kAudioMixerNoIndex (-1) when none has it.
uint32_t FindAudioMixerGroupIndex(const AudioMixerConstant& constant, const GUID& group);
uint32_t FindAudioMixerEffectIndex(const AudioMixerConstant& constant, const GUID& effect);

// The record's mute group when the group is muted, else the group's own channel group; null
// for a GUID of no group of this mixer.
FMOD::ChannelGroup* GetAudioMixerGroupChannelGroup(const AudioMixerConstant& constant, const AudioMixerMemory& memory, const GUID& group);
// The group's name; "" for an unknown GUID (and for a last name the buffer does not end).
const char* GetAudioMixerGroupName(const AudioMixerConstant& constant, const GUID& group);
// "/" + name after the parent's path, up to a root; empty for an unknown GUID or a broken
// parent chain (logged).
String GetAudioMixerGroupPath(const AudioMixerConstant& constant, const GUID& group);
// Clears the list, then appends the GUID of every group whose path contains the text
// (case-sensitive; "" or null matches every group), depth first from the roots: a group
// before its children, siblings in constant order.
void FindAudioMixerGroupsByPath(const AudioMixerConstant& constant, const char* text, dynamic_array<GUID>& groups);
// The registered definition named by the plug-in effect type (1000 and above); null when the
// type is no plug-in's or no definition of that name is registered.
const AudioEffectDefinition* FindAudioMixerPluginDefinition(const AudioMixerConstant& constant, int32_t type);
} // namespace morix
