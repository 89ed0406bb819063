/*
 * The adding calls hand out indices, each the position of a new entry in one of the vectors, and
 * these indices link a group to its volume, an effect to its group and an exposed name to its
 * parameter. Group volumes and pitches, wet levels and effect parameters all draw from one list of
 * defaults, so parameters are numbered in the order of the calls. Build only reads the vectors and
 * copies them into the allocator's arrays, so one builder can make several constants.
 * BuiltMixerConstant runs Build in its constructor, so changes made to the builder afterwards do
 * not reach it.
 */
#pragma once
// Mixer constants made by tests: groups, effects, snapshots and exposed parameters described in
// plain containers and built into an AudioMixerConstant whose arrays come one by one from the
// given allocator, as the mixer asset's reader allocates them (DestroyAudioMixerConstant frees
// them). Parameters are added with the value every snapshot starts with; a snapshot may then
// set its own value.

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Hashing/CRC32.h"
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"

namespace morix::test
{
// Indices passed in are used as given, without a range check, so a test must pass only those it
// got from this builder. With a fresh builder the first AddGroup takes parameters 0 and 1, and the
// next one 2 and 3.
class MixerConstantBuilder
{
public:
    // The three index fields stay at kAudioMixerNoIndex until a test sets them: the wet level
    // through AddWetLevel, the others through EffectAt.
    struct Effect
    {
        int32_t type = kMixerEffectMixerUnit;
        uint32_t group = 0;
        uint32_t sendTarget = kAudioMixerNoIndex;
        uint32_t wetLevel = kAudioMixerNoIndex;
        uint32_t previous = kAudioMixerNoIndex;
        bool bypass = false;
        // Indices into the defaults, not values. The position in this list is the parameter number
        // the mixer passes to the unit's setParameter.
        std::vector<uint32_t> parameters;
    };

    // Snapshot 0 exists from the start because the mixer takes its parameter count and start
    // values from the first snapshot. The first AddSnapshot of a test therefore returns 1.
    MixerConstantBuilder() { AddSnapshot("Snapshot"); }

    // A parameter added after a snapshot still reaches that snapshot, since Build copies the
    // defaults only when it runs.
    uint32_t AddParameter(float value)
    {
        m_Defaults.push_back(value);
        return static_cast<uint32_t>(m_Defaults.size() - 1);
    }
    // A group with its volume (dB) and pitch parameters; the first group is the master.
    uint32_t AddGroup(const std::string& name, int32_t parent = -1, float volume = 0.0f, float pitch = 1.0f)
    {
        GroupConstant group;
        group.parentConstantIndex = parent;
        group.volumeIndex = AddParameter(volume);
        group.pitchIndex = AddParameter(pitch);
        m_Groups.push_back(group);
        m_GroupNames.push_back(name);
        return static_cast<uint32_t>(m_Groups.size() - 1);
    }
    // The reference points into a vector, so it may dangle after the next AddGroup. EffectAt and
    // AddEffect have the same relation.
    GroupConstant& GroupAt(uint32_t group) { return m_Groups[group]; }
    uint32_t AddEffect(int32_t type, uint32_t group)
    {
        Effect effect;
        effect.type = type;
        effect.group = group;
        m_Effects.push_back(effect);
        return static_cast<uint32_t>(m_Effects.size() - 1);
    }
    Effect& EffectAt(uint32_t effect) { return m_Effects[effect]; }
    // A wet level parameter (dB) for the effect.
    uint32_t AddWetLevel(uint32_t effect, float decibels = 0.0f)
    {
        // A second call for the same effect points it at a new parameter; the old one stays in the
        // list, so later indices do not shift.
        m_Effects[effect].wetLevel = AddParameter(decibels);
        return m_Effects[effect].wetLevel;
    }
    uint32_t AddEffectParameter(uint32_t effect, float value)
    {
        const uint32_t parameter = AddParameter(value);
        m_Effects[effect].parameters.push_back(parameter);
        return parameter;
    }
    // A plug-in effect type for the name.
    int32_t PluginType(const std::string& name)
    {
        // The type encodes the name's position: the mixer subtracts kMixerEffectFirstPlugin to
        // find it again. With 1000 as the first plug-in type, the second name gets 1001. A
        // repeated name gets a new type.
        m_PluginNames.push_back(name);
        return kMixerEffectFirstPlugin + static_cast<int32_t>(m_PluginNames.size() - 1);
    }
    uint32_t AddSnapshot(const std::string& name)
    {
        m_Snapshots.push_back(Snapshot{name, {}, kTransitionLinear, {}});
        return static_cast<uint32_t>(m_Snapshots.size() - 1);
    }
    // The values are kept in a map, so setting a parameter twice keeps the last value.
    void SetValue(uint32_t snapshot, uint32_t parameter, float value) { m_Snapshots[snapshot].values[parameter] = value; }
    void SetDefaultKind(uint32_t snapshot, AudioMixerTransitionKind kind) { m_Snapshots[snapshot].kind = kind; }
    void AddTransition(uint32_t snapshot, AudioMixerTransitionKind kind, uint32_t parameter)
    {
        // Entries keep their order, and the mixer applies them in that order after the snapshot's
        // default kind, so the last entry for a parameter decides.
        m_Snapshots[snapshot].transitions.push_back({kind, parameter});
    }
    uint32_t AddExposed(const std::string& name, uint32_t parameter)
    {
        m_Exposed.push_back({name, parameter});
        return static_cast<uint32_t>(m_Exposed.size() - 1);
    }
    // Left at 0, no effect gets a side-chain buffer, and the mixer then makes no unit for a send.
    void SetSideChainBuffers(uint32_t count) { m_SideChainBuffers = count; }
    uint32_t ParameterCount() const { return static_cast<uint32_t>(m_Defaults.size()); }
    uint32_t GroupCount() const { return static_cast<uint32_t>(m_Groups.size()); }
    const std::string& GroupName(uint32_t group) const { return m_GroupNames[group]; }
    uint32_t SnapshotCount() const { return static_cast<uint32_t>(m_Snapshots.size()); }
    const std::string& SnapshotName(uint32_t snapshot) const { return m_Snapshots[snapshot].name; }

    // The first word tells groups, effects and snapshots apart and the second is the index plus
    // one, so group 0 and effect 0 have different GUIDs.
    static GUID GroupGUID(uint32_t group) { return GUID(0x6701, group + 1, 0, 0xA); }
    static GUID EffectGUID(uint32_t effect) { return GUID(0x6702, effect + 1, 0, 0xA); }
    // The same CRC-32 over the characters without the terminator as the runtime's name lookup; any
    // difference here would make snapshots and exposed parameters impossible to find by name.
    static uint32_t Hash(const std::string& name) { return Crc32End(Crc32Update(Crc32Begin(), name.data(), name.size())); }

    AudioMixerConstant* Build(HeapBlobAllocator& allocator) const
    {
        AudioMixerConstant* constant = allocator.Construct<AudioMixerConstant>(8);
        Fill(allocator, constant->groups, m_Groups);
        std::vector<GUID> groupGUIDs;
        for (uint32_t g = 0; g < m_Groups.size(); ++g)
            groupGUIDs.push_back(GroupGUID(g));
        Fill(allocator, constant->groupGUIDs, groupGUIDs);
        EffectConstant* effects = Allocate<EffectConstant>(allocator, m_Effects.size());
        std::vector<GUID> effectGUIDs;
        for (uint32_t e = 0; e < m_Effects.size(); ++e)
        {
            const Effect& from = m_Effects[e];
            // Each effect is constructed in its final place and its parameter list filled there,
            // so no element that holds an array is copied afterwards. The snapshots below are
            // built the same way.
            EffectConstant* effect = new (effects + e) EffectConstant();
            effect->type = from.type;
            effect->groupConstantIndex = from.group;
            effect->sendTargetEffectIndex = from.sendTarget;
            effect->wetMixLevelIndex = from.wetLevel;
            effect->prevEffectIndex = from.previous;
            effect->bypass = from.bypass;
            Fill(allocator, effect->parameterIndices, from.parameters);
            effectGUIDs.push_back(EffectGUID(e));
        }
        constant->effects.Assign(effects, static_cast<uint32_t>(m_Effects.size()));
        Fill(allocator, constant->effectGUIDs, effectGUIDs);
        constant->numSideChainBuffers = m_SideChainBuffers;
        SnapshotConstant* snapshots = Allocate<SnapshotConstant>(allocator, m_Snapshots.size());
        std::vector<GUID> snapshotGUIDs;
        for (uint32_t s = 0; s < m_Snapshots.size(); ++s)
        {
            const Snapshot& from = m_Snapshots[s];
            SnapshotConstant* snapshot = new (snapshots + s) SnapshotConstant();
            snapshot->nameHash = Hash(from.name);
            // Starts from all defaults and overwrites the snapshot's own values, so each snapshot
            // has one value per parameter. With defaults {0, 1} and a value of -20 for parameter
            // 0, the snapshot holds {-20, 1}.
            std::vector<float> values = m_Defaults;
            for (const auto& [parameter, value] : from.values)
                values[parameter] = value;
            Fill(allocator, snapshot->values, values);
            snapshot->transitionType = from.kind;
            snapshot->transitionCount = static_cast<uint32_t>(from.transitions.size());
            // Kinds and parameter indices are two parallel arrays sharing transitionCount; with no
            // transitions both are null.
            uint32_t* kinds = Allocate<uint32_t>(allocator, from.transitions.size());
            uint32_t* indices = Allocate<uint32_t>(allocator, from.transitions.size());
            for (size_t i = 0; i < from.transitions.size(); ++i)
            {
                kinds[i] = static_cast<uint32_t>(from.transitions[i].first);
                indices[i] = from.transitions[i].second;
            }
            snapshot->transitionTypes.Set(kinds);
            snapshot->transitionIndices.Set(indices);
            snapshotGUIDs.push_back(GUID(0x6703, s + 1, 0, 0xA));
        }
        constant->snapshots.Assign(snapshots, static_cast<uint32_t>(m_Snapshots.size()));
        Fill(allocator, constant->snapshotGUIDs, snapshotGUIDs);
        Fill(allocator, constant->groupNameBuffer, Names(m_GroupNames));
        std::vector<std::string> snapshotNames;
        for (const Snapshot& snapshot : m_Snapshots)
            snapshotNames.push_back(snapshot.name);
        Fill(allocator, constant->snapshotNameBuffer, Names(snapshotNames));
        Fill(allocator, constant->pluginEffectNameBuffer, Names(m_PluginNames));
        constant->numExposedParameters = static_cast<uint32_t>(m_Exposed.size());
        // Hashes and targets are parallel too: the index AddExposed returned is the position in
        // both.
        uint32_t* names = Allocate<uint32_t>(allocator, m_Exposed.size());
        uint32_t* targets = Allocate<uint32_t>(allocator, m_Exposed.size());
        for (size_t i = 0; i < m_Exposed.size(); ++i)
        {
            names[i] = Hash(m_Exposed[i].first);
            targets[i] = m_Exposed[i].second;
        }
        constant->exposedParameterNames.Set(names);
        constant->exposedParameterIndices.Set(targets);
        return constant;
    }

private:
    struct Snapshot
    {
        std::string name;
        std::map<uint32_t, float> values;
        int32_t kind;
        std::vector<std::pair<int32_t, uint32_t>> transitions;
    };

    template<class T>
    static T* Allocate(HeapBlobAllocator& allocator, size_t count)
    {
        // An empty list becomes a null pointer, which Fill then assigns with a size of 0.
        if (count == 0)
            return nullptr;
        void* storage = allocator.Allocate(count * sizeof(T), 8);
        // Zeroed first, so that bytes no constructor or assignment writes do not vary from one run
        // to the next.
        std::memset(storage, 0, count * sizeof(T));
        return static_cast<T*>(storage);
    }
    template<class T>
    static void Fill(HeapBlobAllocator& allocator, BlobArray<T>& array, const std::vector<T>& values)
    {
        T* elements = Allocate<T>(allocator, values.size());
        for (size_t i = 0; i < values.size(); ++i)
            new (elements + i) T(values[i]);
        array.Assign(elements, static_cast<uint32_t>(values.size()));
    }
    // Joins the names with a terminator after each, the last one included: "Master" and "Music"
    // become 13 characters. A name is found by counting terminators, so the order must be that of
    // the indices.
    static std::vector<char> Names(const std::vector<std::string>& names)
    {
        std::vector<char> buffer;
        for (const std::string& name : names)
        {
            buffer.insert(buffer.end(), name.begin(), name.end());
            buffer.push_back('\0');
        }
        return buffer;
    }

    std::vector<float> m_Defaults;
    std::vector<GroupConstant> m_Groups;
    std::vector<std::string> m_GroupNames;
    std::vector<Effect> m_Effects;
    std::vector<Snapshot> m_Snapshots;
    std::vector<std::string> m_PluginNames;
    std::vector<std::pair<std::string, uint32_t>> m_Exposed;
    uint32_t m_SideChainBuffers = 0;
};

// A built constant freed with its allocator's label at the end of a test.
class BuiltMixerConstant
{
public:
    explicit BuiltMixerConstant(const MixerConstantBuilder& builder) : m_Allocator(kMemAudio) { m_Constant = builder.Build(m_Allocator); }
    ~BuiltMixerConstant() { DestroyAudioMixerConstant(m_Constant, m_Allocator); }
    // A copy would free the same constant a second time in its destructor.
    BuiltMixerConstant(const BuiltMixerConstant&) = delete;
    BuiltMixerConstant& operator=(const BuiltMixerConstant&) = delete;
    AudioMixerConstant& operator*() const { return *m_Constant; }
    AudioMixerConstant* operator->() const { return m_Constant; }
    AudioMixerConstant* Get() const { return m_Constant; }
    HeapBlobAllocator& Allocator() { return m_Allocator; }

private:
    // The destructor body hands this allocator to DestroyAudioMixerConstant, which works because
    // members are destroyed only after the body has run.
    HeapBlobAllocator m_Allocator;
    AudioMixerConstant* m_Constant = nullptr;
};
} // namespace morix::test
