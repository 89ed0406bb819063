// Channel groups, units and their connections. Every change takes the mix lock, so the mixer
// sees the graph as it was or as it is, never half changed, and a unit released while a block
// runs is freed after that block.
#include "PlatformLayers/SoundEngine/Graph/SoundGraph.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Memory/MemorySystem.h"

using namespace morix;
using namespace morix::sound;

namespace
{
// The slot holds a pointer, not a copy, so the table must stay alive while it is set. It may be
// empty, and single entries may be null: DestroyUnit and DestroyGroup test the table and then the
// entry before calling.
constinit UpCallSlot<const SoundGraphChannelHooks*> s_ChannelHooks;

// True when `from` is reached walking inputs down from `unit` (so connecting unit into from
// would close a loop).
bool Reaches(const DSPImpl* unit, const DSPImpl* from)
{
    // A unit reaches itself, so this test also makes addInput refuse to connect a unit to itself.
    if (unit == from)
        return true;
    // No visited set is kept: a unit that feeds two paths is walked once for each path, and the
    // recursion ends only because the graph has no loop. It costs time on every addInput, under
    // the mix lock.
    for (const DSPConnectionImpl* connection : unit->inputs)
        if (Reaches(connection->input, from))
            return true;
    return false;
}

// Walks up the parent links, starting with the group itself, so a group counts as its own
// descendant. A null group gives false.
bool IsDescendant(const ChannelGroupImpl* group, const ChannelGroupImpl* ancestor)
{
    for (; group != nullptr; group = group->parent)
        if (group == ancestor)
            return true;
    return false;
}
} // namespace

namespace morix::sound
{
void SetSoundGraphChannelHooks(const SoundGraphChannelHooks* hooks) { s_ChannelHooks.Set(hooks); }

const SoundGraphChannelHooks* GetSoundGraphChannelHooks() { return s_ChannelHooks.Get(); }

// Makes an unconnected unit with a zeroed buffer for one block of interleaved-size output:
// bufferLength times outputChannels floats, so 1024 frames on 2 channels take 2048 floats. The
// size is fixed here from the system's current values.
DSPImpl* CreateUnit(SystemImpl* system, DSPKind kind)
{
    DSPImpl* unit = MORIX_NEW(DSPImpl, SoundLabel(SoundMemory::kNormal));
    unit->system = system;
    unit->kind = kind;
    // The instance handle is the address of the public DSP base, so the pointer is cast to
    // FMOD::DSP first; casting the unit's own address directly would be wrong if the base did not
    // sit at offset zero.
    unit->state.instance = reinterpret_cast<FMOD_DSP*>(static_cast<FMOD::DSP*>(unit));
    unit->buffer =
        static_cast<float*>(MORIX_CALLOC(SoundLabel(SoundMemory::kDSPBuffer), static_cast<size_t>(system->bufferLength) * system->outputChannels, sizeof(float), 16));
    // Only these kinds are listed in system->units and released one by one through DestroyUnit.
    // OwnedBySystem tests the same two kinds, so the two conditions must change together.
    if (kind == DSPKind::kCustom || kind == DSPKind::kBuiltin)
        system->units.push_back(unit);
    return unit;
}

// Links the two units in both directions and appends to both lists, so a new connection becomes
// input 0 only when the output had no inputs. It takes no lock and looks for no loop; callers do
// both.
DSPConnectionImpl* Connect(DSPImpl* input, DSPImpl* output)
{
    DSPConnectionImpl* connection = MORIX_NEW(DSPConnectionImpl, SoundLabel(SoundMemory::kNormal));
    connection->input = input;
    connection->output = output;
    input->outputs.push_back(connection);
    output->inputs.push_back(connection);
    return connection;
}

// Unlinks both ends before freeing the connection, since either list would otherwise keep a
// dangling pointer. The lists shrink during the call, which is why callers loop while a list is
// not empty instead of iterating over it.
void Disconnect(DSPConnectionImpl* connection)
{
    EraseValue(connection->input->outputs, connection);
    EraseValue(connection->output->inputs, connection);
    MORIX_DELETE(connection, SoundLabel(SoundMemory::kNormal));
}

// Takes a unit out of the graph without freeing it, and closes the gap it leaves. With mix -> A ->
// head, removing A gives mix -> head. Only input 0 is carried over; other inputs are just
// disconnected. A unit with no inputs leaves nothing in its place.
void RemoveUnit(DSPImpl* unit)
{
    if (unit->chain != nullptr)
    {
        EraseValue(*unit->chain, unit);
        unit->chain = nullptr;
    }
    // The unit's first input takes its place: what fed it now feeds the units after it.
    if (!unit->inputs.empty())
    {
        DSPConnectionImpl* first = unit->inputs[0];
        DSPImpl* before = first->input;
        // This runs before the inputs are disconnected, because it needs the first input to find
        // the unit before. The outgoing connections are reused, not remade: they keep their mix
        // value and their position in the next unit's inputs, so a chain at input 0 stays at input
        // 0.
        while (!unit->outputs.empty())
        {
            DSPConnectionImpl* out = unit->outputs[0];
            unit->outputs.erase(unit->outputs.begin());
            out->input = before;
            before->outputs.push_back(out);
        }
    }
    while (!unit->inputs.empty())
        Disconnect(unit->inputs.back());
    // Outputs remain here only when the unit had no input to hand them to.
    while (!unit->outputs.empty())
        Disconnect(unit->outputs.back());
}

// Frees a custom or built-in unit; the caller holds the mix lock. The unit leaves the graph and
// the system's list first, so nothing reaches it through them while the callbacks and the frees
// run.
void DestroyUnit(DSPImpl* unit)
{
    RemoveUnit(unit);
    SystemImpl* system = unit->system;
    EraseValue(system->units, unit);
    // The hook and then the description's release callback run while the unit and its state still
    // exist, so both can read them. The buffer and the unit itself go last.
    if (const SoundGraphChannelHooks* hooks = s_ChannelHooks.Get(); hooks != nullptr && hooks->UnitReleased != nullptr)
        hooks->UnitReleased(unit);
    if (unit->description.release != nullptr)
        unit->description.release(&unit->state);
    DestroyEffect(unit);
    MORIX_FREE(SoundLabel(SoundMemory::kDSPBuffer), unit->buffer);
    MORIX_DELETE(unit, SoundLabel(SoundMemory::kNormal));
}

// A group is two units, mix feeding head. Children connect to the mix, units added by addDSP go
// between the two, and the head feeds the parent's mix. The group comes back with no parent and is
// not put in system->groups here.
ChannelGroupImpl* CreateGroup(SystemImpl* system, const char* name)
{
    ChannelGroupImpl* group = MORIX_NEW(ChannelGroupImpl, SoundLabel(SoundMemory::kNormal));
    group->system = system;
    if (name != nullptr)
        std::strncpy(group->name, name, sizeof(group->name) - 1);
    // These two kinds stay out of system->units; DestroyGroup frees them together with the group.
    group->mix = CreateUnit(system, DSPKind::kGroupMix);
    group->head = CreateUnit(system, DSPKind::kGroupHead);
    group->mix->group = group;
    group->head->group = group;
    group->head->type = FMOD_DSP_TYPE_MIXER;
    Connect(group->mix, group->head);
    return group;
}

// Cuts both the tree link and the audio connection to the parent, which must always change
// together. A group with no parent is left as it is.
void DetachGroup(ChannelGroupImpl* group)
{
    if (group->parent == nullptr)
        return;
    group->system->voicesDirty = true;
    EraseValue(group->parent->children, group);
    // The head may also feed units connected through addInput, so only the connection into the
    // parent's mix is cut. The break matters: Disconnect has just changed the list being walked.
    for (size_t i = 0; i < group->head->outputs.size(); ++i)
        if (group->head->outputs[i]->output == group->parent->mix)
        {
            Disconnect(group->head->outputs[i]);
            break;
        }
    group->parent = nullptr;
}

// Moves the group under a new parent, leaving any old one first so that it never has two.
// Attaching it again to the same parent moves it to the end of the children. The caller must have
// ruled out a cycle in the tree.
void AttachGroup(ChannelGroupImpl* parent, ChannelGroupImpl* group)
{
    DetachGroup(group);
    group->system->voicesDirty = true;
    group->parent = parent;
    parent->children.push_back(group);
    Connect(group->head, parent->mix);
}

void DestroyGroup(ChannelGroupImpl* group)
{
    SystemImpl* system = group->system;
    // Null when the master group itself is destroyed, for then nothing is left to take over its
    // children.
    ChannelGroupImpl* master = system->master != group ? system->master : nullptr;
    // Detaching comes before the head is removed. Otherwise RemoveUnit would splice the head's
    // input into the parent's mix instead of cutting the connection.
    DetachGroup(group);
    // What hung under the group goes to the master group, as new groups and channels start.
    while (!group->children.empty())
    {
        ChannelGroupImpl* child = group->children.back();
        // Either branch takes the child out of group->children, by way of DetachGroup, which is
        // what ends the loop.
        if (master != nullptr)
            AttachGroup(master, child);
        else
            DetachGroup(child);
    }
    // The hook is called while the group still lists its channels, so it can move them to the
    // master; it gets a null master when the master group is the one going.
    if (const SoundGraphChannelHooks* hooks = s_ChannelHooks.Get(); hooks != nullptr && hooks->GroupReleased != nullptr)
        hooks->GroupReleased(group, master);
    group->channels.clear();
    // Units the caller added stay theirs; they leave the group's chain.
    while (!group->head->inputs.empty() && group->head->inputs[0]->input != group->mix)
        RemoveUnit(group->head->inputs[0]->input);
    // With the added units gone, input 0 of the head is the mix, or the head has no inputs. These
    // two units skip DestroyUnit, so the UnitReleased hook is not called for them.
    RemoveUnit(group->head);
    RemoveUnit(group->mix);
    MORIX_FREE(SoundLabel(SoundMemory::kDSPBuffer), group->head->buffer);
    MORIX_DELETE(group->head, SoundLabel(SoundMemory::kNormal));
    MORIX_FREE(SoundLabel(SoundMemory::kDSPBuffer), group->mix->buffer);
    MORIX_DELETE(group->mix, SoundLabel(SoundMemory::kNormal));
    ReleaseCapture(group);
    EraseValue(system->groups, group);
    MORIX_DELETE(group, SoundLabel(SoundMemory::kNormal));
}
} // namespace morix::sound

// Channel groups ---------------------------------------------------------------------------------

FMOD_RESULT FMOD::ChannelGroup::release()
{
    // The system is read before the lock because self is freed while the lock is held, and the
    // lock must still be released through the system.
    ChannelGroupImpl* self = Impl(this);
    SystemImpl* system = self->system;
    if (self == system->master)
        return FMOD_ERR_INVALID_HANDLE;
    MutexLock lock(system->mixLock);
    DestroyGroup(self);
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::addGroup(ChannelGroup* group)
{
    ChannelGroupImpl* self = Impl(this);
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    ChannelGroupImpl* child = Impl(group);
    MutexLock lock(self->system->mixLock);
    // Refuses the master group, the group itself and its ancestors. If B lies under A,
    // B.addGroup(A) fails because walking up from B meets A. The test needs the lock, since the
    // parent links may change until it is held.
    if (child == self->system->master || IsDescendant(self, child))
        return FMOD_ERR_INVALID_PARAM;
    AttachGroup(self, child);
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    ChannelGroupImpl* self = Impl(this);
    if (connection != nullptr)
        *connection = nullptr;
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    DSPImpl* unit = Impl(dsp);
    if (unit->kind == DSPKind::kGroupMix || unit->kind == DSPKind::kGroupHead)
        return FMOD_ERR_DSP_CONNECTION;
    MutexLock lock(self->system->mixLock);
    // Removal comes first, so a unit moves from wherever it was, this group included. It also
    // leaves the unit with no inputs, so the connection added below becomes its input 0, and
    // rewires the head before its inputs are read.
    RemoveUnit(unit);
    // Between the head and what fed it: the connection into the head now feeds the new unit.
    DSPImpl* head = self->head;
    // Each new unit lands next to the head. From mix -> head, adding A gives mix -> A -> head, and
    // adding B gives mix -> A -> B -> head. The old connection into the head is kept with its mix
    // value and now ends at the new unit.
    if (!head->inputs.empty())
    {
        DSPConnectionImpl* below = head->inputs[0];
        head->inputs.erase(head->inputs.begin());
        below->output = unit;
        unit->inputs.push_back(below);
    }
    DSPConnectionImpl* above = Connect(unit, head);
    // The new connection goes first among the head's inputs: input 0 is the chain.
    head->inputs.erase(head->inputs.end() - 1);
    head->inputs.insert(head->inputs.begin(), above);
    if (connection != nullptr)
        *connection = above;
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getDSPHead(DSP** dsp)
{
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *dsp = Impl(this)->head;
    // No lock is needed: the head is set in CreateGroup and stays the same as long as the group
    // lives.
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getParentGroup(ChannelGroup** group)
{
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    MutexLock lock(Impl(this)->system->mixLock);
    *group = Impl(this)->parent;
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getNumGroups(int32_t* numgroups)
{
    if (numgroups == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    MutexLock lock(Impl(this)->system->mixLock);
    *numgroups = static_cast<int32_t>(Impl(this)->children.size());
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getGroup(int32_t index, ChannelGroup** group)
{
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *group = nullptr;
    ChannelGroupImpl* self = Impl(this);
    // Each call locks on its own, so the groups may change between getNumGroups and this call; an
    // index that no longer fits gives an error and a null group.
    MutexLock lock(self->system->mixLock);
    if (index < 0 || static_cast<size_t>(index) >= self->children.size())
        return FMOD_ERR_INVALID_PARAM;
    *group = self->children[static_cast<size_t>(index)];
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getNumChannels(int32_t* numchannels)
{
    if (numchannels == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    MutexLock lock(Impl(this)->system->mixLock);
    *numchannels = static_cast<int32_t>(Impl(this)->channels.size());
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getChannel(int32_t index, Channel** channel)
{
    if (channel == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *channel = nullptr;
    ChannelGroupImpl* self = Impl(this);
    MutexLock lock(self->system->mixLock);
    if (index < 0 || static_cast<size_t>(index) >= self->channels.size())
        return FMOD_ERR_INVALID_PARAM;
    *channel = self->channels[static_cast<size_t>(index)];
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::setVolume(float volume)
{
    // Rejects NaN and infinities only. Negative values and values above 1 are stored as given.
    if (!std::isfinite(volume))
        return FMOD_ERR_INVALID_FLOAT;
    ChannelGroupImpl* self = Impl(this);
    // The value in place already, bit for bit, changes nothing the mixer could see: no lock (a
    // script that sets the listener's volume every frame would pay two for nothing).
    if (std::bit_cast<uint32_t>(self->volume.load(std::memory_order_relaxed)) == std::bit_cast<uint32_t>(volume))
        return FMOD_OK;
    MutexLock lock(self->system->mixLock);
    // The flag is or-ed in, so a change already pending is not lost. Going from 0.0 to -0.0 passes
    // the bit test above but compares equal here: the new value is stored without marking the
    // voices dirty.
    self->system->voicesDirty |= self->volume.load(std::memory_order_relaxed) != volume;
    self->volume.store(volume, std::memory_order_relaxed);
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getVolume(float* volume)
{
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *volume = Impl(this)->volume.load(std::memory_order_relaxed);
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::setMute(bool mute)
{
    MutexLock lock(Impl(this)->system->mixLock);
    Impl(this)->system->voicesDirty |= Impl(this)->mute != mute;
    Impl(this)->mute = mute;
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getMute(bool* mute)
{
    if (mute == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *mute = Impl(this)->mute;
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::setPitch(float pitch)
{
    if (!std::isfinite(pitch))
        return FMOD_ERR_INVALID_FLOAT;
    // Zero is accepted; -0.0 passes too, as it does not compare less than zero. Unlike volume,
    // mute and the audibility factor, pitch does not mark the voices dirty.
    if (pitch < 0.0f)
        return FMOD_ERR_INVALID_PARAM;
    MutexLock lock(Impl(this)->system->mixLock);
    Impl(this)->pitch = pitch;
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getPitch(float* pitch)
{
    if (pitch == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *pitch = Impl(this)->pitch;
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::setAudibilityFactor(float factor)
{
    if (!std::isfinite(factor))
        return FMOD_ERR_INVALID_FLOAT;
    MutexLock lock(Impl(this)->system->mixLock);
    // Marks the voices dirty only on a real change, so setting the same factor every frame costs
    // just the lock.
    Impl(this)->system->voicesDirty |= Impl(this)->audibility != factor;
    Impl(this)->audibility = factor;
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getName(char* name, int32_t namelen)
{
    if (name == nullptr || namelen < 1)
        return FMOD_ERR_INVALID_PARAM;
    // Copies at most namelen - 1 characters and then terminates, as strncpy adds no terminator
    // when it cuts the text. With namelen 4, "Music" comes back as "Mus".
    std::strncpy(name, Impl(this)->name, static_cast<size_t>(namelen) - 1);
    name[namelen - 1] = '\0';
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::setUserData(void* userdata)
{
    Impl(this)->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getUserData(void** userdata)
{
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = Impl(this)->userData;
    return FMOD_OK;
}

// Units -------------------------------------------------------------------------------------------

namespace
{
bool OwnedBySystem(const DSPImpl* unit) { return unit->kind == DSPKind::kCustom || unit->kind == DSPKind::kBuiltin; }
} // namespace

FMOD_RESULT FMOD::DSP::release()
{
    DSPImpl* self = Impl(this);
    // Group heads and mixes, like the other internal kinds, cannot be released by the caller; a
    // group frees its own two units in DestroyGroup.
    if (!OwnedBySystem(self))
        return FMOD_ERR_INVALID_HANDLE;
    MutexLock lock(self->system->mixLock);
    DestroyUnit(self);
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getSystemObject(System** system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *system = Impl(this)->system->handle;
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getInput(int32_t index, DSP** input, DSPConnection** inputconnection)
{
    DSPImpl* self = Impl(this);
    // The results are cleared before the index is checked, so a failed call leaves null pointers,
    // not old values. Either result may be null if the caller does not want it.
    if (input != nullptr)
        *input = nullptr;
    if (inputconnection != nullptr)
        *inputconnection = nullptr;
    MutexLock lock(self->system->mixLock);
    if (index < 0 || static_cast<size_t>(index) >= self->inputs.size())
        return FMOD_ERR_INVALID_PARAM;
    DSPConnectionImpl* connection = self->inputs[static_cast<size_t>(index)];
    if (input != nullptr)
        *input = connection->input;
    if (inputconnection != nullptr)
        *inputconnection = connection;
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getOutput(int32_t index, DSP** output, DSPConnection** outputconnection)
{
    DSPImpl* self = Impl(this);
    if (output != nullptr)
        *output = nullptr;
    if (outputconnection != nullptr)
        *outputconnection = nullptr;
    MutexLock lock(self->system->mixLock);
    if (index < 0 || static_cast<size_t>(index) >= self->outputs.size())
        return FMOD_ERR_INVALID_PARAM;
    DSPConnectionImpl* connection = self->outputs[static_cast<size_t>(index)];
    if (output != nullptr)
        *output = connection->output;
    if (outputconnection != nullptr)
        *outputconnection = connection;
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getNumInputs(int32_t* numinputs)
{
    if (numinputs == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    MutexLock lock(Impl(this)->system->mixLock);
    *numinputs = static_cast<int32_t>(Impl(this)->inputs.size());
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getNumOutputs(int32_t* numoutputs)
{
    if (numoutputs == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    MutexLock lock(Impl(this)->system->mixLock);
    *numoutputs = static_cast<int32_t>(Impl(this)->outputs.size());
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::addInput(DSP* target, DSPConnection** connection)
{
    DSPImpl* self = Impl(this);
    if (connection != nullptr)
        *connection = nullptr;
    if (target == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    DSPImpl* input = Impl(target);
    MutexLock lock(self->system->mixLock);
    // If A already feeds B, A.addInput(B) is refused, because walking the inputs of B finds A. The
    // check and the connection share one lock, so no other call can close a loop between them.
    if (Reaches(input, self))
        return FMOD_ERR_DSP_CONNECTION;
    // A second connection between the same two units is not refused; each call makes its own
    // connection with its own mix.
    DSPConnectionImpl* made = Connect(input, self);
    if (connection != nullptr)
        *connection = made;
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::remove()
{
    DSPImpl* self = Impl(this);
    if (!OwnedBySystem(self))
        return FMOD_ERR_DSP_CONNECTION;
    MutexLock lock(self->system->mixLock);
    // Unlike disconnectAll, this closes the gap, so what fed the unit goes on to the units after
    // it. The unit stays alive and can be added again.
    RemoveUnit(self);
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::disconnectAll(bool inputs, bool outputs)
{
    DSPImpl* self = Impl(this);
    // The shared SFX reverb may be moved (never released).
    if (!OwnedBySystem(self) && self->kind != DSPKind::kSystemReverb)
        return FMOD_ERR_DSP_CONNECTION;
    MutexLock lock(self->system->mixLock);
    // Cuts without splicing: with mix -> A -> head, disconnecting both sides of A leaves mix and
    // head unconnected. Each flag is part of its loop condition, so a false flag skips that side.
    while (inputs && !self->inputs.empty())
        Disconnect(self->inputs.back());
    while (outputs && !self->outputs.empty())
        Disconnect(self->outputs.back());
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getInfo(char* name, uint32_t* version, int32_t* channels, int32_t* configwidth, int32_t* configheight)
{
    const DSPImpl* self = Impl(this);
    // The description's name is only used for custom units; every other kind gets its text from
    // the branches below, so text is not null for them.
    const char* text = self->description.name;
    if (self->kind == DSPKind::kBuiltin || self->kind == DSPKind::kSystemReverb)
        text = EffectName(self->type) != nullptr ? EffectName(self->type) : "FMOD Unit";
    else if (self->kind == DSPKind::kSoundcard)
        text = "Soundcard";
    else if (self->kind == DSPKind::kReverbSend)
        text = "Reverb Send";
    else if (self->kind != DSPKind::kCustom)
        text = self->kind == DSPKind::kGroupMix ? "ChannelGroup" : "ChannelGroup Head";
    if (name != nullptr)
    {
        // The description's name need not end inside its 32 bytes.
        size_t length = 0;
        // At most 31 characters are copied and the terminator follows, so the caller's buffer
        // needs room for 32 bytes. The length test comes first, which keeps the read inside a name
        // that has no terminator.
        while (length < 31 && text[length] != '\0')
            ++length;
        std::memcpy(name, text, length);
        name[length] = '\0';
    }
    if (version != nullptr)
        *version = self->kind == DSPKind::kCustom ? self->description.version : 0x00010000u;
    if (channels != nullptr)
        *channels = self->kind == DSPKind::kCustom ? self->description.channels : 0;
    if (configwidth != nullptr)
        *configwidth = self->kind == DSPKind::kCustom ? self->description.configwidth : 0;
    if (configheight != nullptr)
        *configheight = self->kind == DSPKind::kCustom ? self->description.configheight : 0;
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::setBypass(bool bypass)
{
    MutexLock lock(Impl(this)->system->mixLock);
    Impl(this)->bypass = bypass;
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getBypass(bool* bypass)
{
    if (bypass == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *bypass = Impl(this)->bypass;
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::setActive(bool active)
{
    MutexLock lock(Impl(this)->system->mixLock);
    Impl(this)->active = active;
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getActive(bool* active)
{
    if (active == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *active = Impl(this)->active;
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::setParameter(int32_t index, float value)
{
    DSPImpl* self = Impl(this);
    // Besides NaN and infinities this refuses denormals, that is nonzero values smaller than the
    // smallest normal float: 1e-39 fails, while 0 and -0 pass.
    if (!std::isfinite(value) || (value != 0.0f && std::fabs(value) < 1.17549435e-38f))
        return FMOD_ERR_INVALID_FLOAT;
    MutexLock lock(self->system->mixLock);
    if (self->kind == DSPKind::kCustom)
    {
        if (index < 0 || index >= self->description.numparameters)
            return FMOD_ERR_INVALID_PARAM;
        // The callback runs with the mix lock held and its result is returned as it is. A custom
        // unit without one goes on to the code below, where the index must also fit
        // kBuiltinParameterCount if there is no effect.
        if (self->description.setparameter != nullptr)
            return self->description.setparameter(&self->state, index, value);
    }
    if (self->effect != nullptr)
        return SetEffectParameter(self, index, value);
    if (index < 0 || index >= kBuiltinParameterCount)
        return FMOD_ERR_INVALID_PARAM;
    self->parameters[index] = value;
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getParameter(int32_t index, float* value, char* valuestr, int32_t valuestrlen)
{
    DSPImpl* self = Impl(this);
    // The text is emptied up front, so it is a valid string on each path that writes none, errors
    // included.
    if (valuestr != nullptr && valuestrlen > 0)
        valuestr[0] = '\0';
    MutexLock lock(self->system->mixLock);
    if (self->kind == DSPKind::kCustom)
    {
        if (index < 0 || index >= self->description.numparameters)
            return FMOD_ERR_INVALID_PARAM;
        if (self->description.getparameter != nullptr)
        {
            float read = 0.0f;
            // The callback writes to a local, so the caller may pass a null value. It gets no text
            // buffer, so valuestr stays empty for such units. The value is written even if the
            // callback fails, and is 0 if it wrote nothing.
            const FMOD_RESULT result = self->description.getparameter(&self->state, index, &read, nullptr);
            if (value != nullptr)
                *value = read;
            return result;
        }
    }
    if (self->effect != nullptr)
        return GetEffectParameter(self, index, value, valuestr, valuestrlen);
    if (index < 0 || index >= kBuiltinParameterCount)
        return FMOD_ERR_INVALID_PARAM;
    if (value != nullptr)
        *value = self->parameters[index];
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getType(FMOD_DSP_TYPE* type)
{
    if (type == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *type = Impl(this)->type;
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::setUserData(void* userdata)
{
    // User data is stored and loaded without the mix lock, so neither call waits for the mixer.
    Impl(this)->userData.store(userdata);
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getUserData(void** userdata)
{
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = Impl(this)->userData.load();
    return FMOD_OK;
}

// Connections -------------------------------------------------------------------------------------

FMOD_RESULT FMOD::DSPConnection::setMix(float volume)
{
    if (!std::isfinite(volume))
        return FMOD_ERR_INVALID_FLOAT;
    DSPConnectionImpl* self = Impl(this);
    // The connection has no system of its own, so the lock is found through its input unit. The
    // volume is not clamped; only non-finite values are refused.
    MutexLock lock(self->input->system->mixLock);
    self->mix = volume;
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSPConnection::getMix(float* volume)
{
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *volume = Impl(this)->mix;
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSPConnection::getInput(DSP** input)
{
    if (input == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *input = Impl(this)->input;
    // The ends of a connection can change during its life: when the input unit is removed,
    // RemoveUnit points the connection at the unit that fed it.
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSPConnection::getOutput(DSP** output)
{
    if (output == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *output = Impl(this)->output;
    // The connection addDSP returned for A ends at the head at first; after another unit B is
    // added to the group, the same connection ends at B.
    return FMOD_OK;
}
