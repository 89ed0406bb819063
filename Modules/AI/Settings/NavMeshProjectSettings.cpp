/*
 * Holds a project's area names and costs and its agent types, and carries them through
 * serialisation. Agent settings and their names sit in two lists matched by position; the methods
 * that take an agent type ID turn it into that position with FindSettings. Transfer ends in
 * Normalize, which makes sure that the first entries exist, and Reset restores defaults.
 * SetAreaCost also passes the new cost on to the navigation manager.
 */
#include "Modules/AI/Settings/NavMeshProjectSettings.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/AI/Manager/NavigationManager.h"

namespace morix
{
namespace
{
constexpr uint32_t kAgentTypeIDMultiplier = 1664525u;
constexpr uint32_t kAgentTypeIDIncrement = 1013904223u;

// Negative values turn huge in the cast, so one comparison covers both ends. The limit must stay
// below kAreaCount, as callers index m_Areas after this test.
bool IsAreaInRange(int32_t area) { return static_cast<uint32_t>(area) <= 31u; }

bool SameText(const String& a, const char* b) { return a == b; }

void TellNavigationManager(int32_t area, float cost)
{
    if (NavigationManager* manager = GetNavigationManager())
        manager->SetAreaCost(area, cost);
}

#if MORIX_TEST_FAULTS
NavMeshAreaCostSink s_AreaCostSink = nullptr;
#endif

NavMeshBuildSettings DefaultAgentType()
{
    NavMeshBuildSettings settings;
    settings.agentClimb = NavMeshProjectSettings::kDefaultAgentClimb;
    return settings;
}
} // namespace

#if MORIX_TEST_FAULTS
void SetNavMeshAreaCostSinkForTests(NavMeshAreaCostSink sink) { s_AreaCostSink = sink; }
#endif

template<class TransferFunction>
void NavMeshAreaData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(cost, "cost");
}
MORIX_INSTANTIATE_TRANSFER_ROUTINE(NavMeshAreaData);

MORIX_IMPLEMENT_TYPE_RECORD(NavMeshProjectSettings);

// Both agent lists start empty; Reset or Transfer puts the first entries in.
NavMeshProjectSettings::NavMeshProjectSettings(MemoryLabel label)
    : GlobalGameManager(label)
    , m_LastAgentTypeID(kResetLastAgentTypeID)
    , m_Settings(kMemAI)
    , m_SettingNames(kMemAI)
{
}

NavMeshProjectSettings::~NavMeshProjectSettings() = default;

template<class TransferFunction>
void NavMeshProjectSettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(kVersion);
    // No references anywhere: the remapping visits nothing and does not normalise.
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
        return;
    else
    {
        // The fixed array travels as a list, so stored data may hold more or fewer areas. Extra
        // ones are dropped, and areas past a short list keep their values: with 3 stored, only 0
        // to 2 change. A type tree read that did not find the field leaves all areas alone.
        dynamic_array<NavMeshAreaData> areas(kMemTempAlloc);
        areas.assign(m_Areas, m_Areas + kAreaCount);
        transfer.Transfer(areas, "areas");
        bool readAreas = TransferFunction::IsReading();
        if constexpr (kIsTypeTreeReadKind<TransferFunction>)
            readAreas = transfer.DidReadLastField();
        if (readAreas)
        {
            const size_t stored = areas.size() < size_t(kAreaCount) ? areas.size() : size_t(kAreaCount);
            for (size_t i = 0; i < stored; ++i)
                m_Areas[i] = areas[i];
        }
        transfer.Align();
        transfer.Transfer(m_LastAgentTypeID, "m_LastAgentTypeID");
        transfer.Transfer(m_Settings, "m_Settings");
        transfer.Align();
        transfer.Transfer(m_SettingNames, "m_SettingNames");
        transfer.Align();
        // Runs last because it inspects the lists just read.
        Normalize();
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(NavMeshProjectSettings);

void NavMeshProjectSettings::Normalize()
{
    if (SameText(m_Areas[0].name, "Default"))
        m_Areas[0].name = "Walkable";
    // The push makes sure that index 0 exists for the check after it.
    if (m_SettingNames.empty())
        m_SettingNames.push_back(String(kMemString));
    if (m_SettingNames[0].empty())
        m_SettingNames[0] = "Humanoid";
    // Only m_Settings grows here, so the two lists can differ in length; name accesses by position
    // therefore test against the size of m_SettingNames.
    if (m_Settings.empty() || m_Settings[0].agentTypeID != 0)
        m_Settings.insert(m_Settings.begin(), DefaultAgentType());
}

// An existing first settings record stays and only its climb is set; further records and names go.
// Areas from 3 on get their cost back but keep their names.
void NavMeshProjectSettings::Reset()
{
    GlobalGameManager::Reset();
    m_Areas[0].name = "Walkable";
    m_Areas[0].cost = 1.0f;
    m_Areas[1].name = "Not Walkable";
    m_Areas[1].cost = 1.0f;
    m_Areas[2].name = "Jump";
    m_Areas[2].cost = 2.0f;
    for (int i = 3; i < kAreaCount; ++i)
        m_Areas[i].cost = 1.0f;

    if (m_Settings.empty())
        m_Settings.push_back(NavMeshBuildSettings());
    if (m_Settings.size() > 1)
        m_Settings.erase(m_Settings.begin() + 1, m_Settings.end());
    m_Settings[0].agentClimb = kDefaultAgentClimb;

    if (m_SettingNames.empty())
        m_SettingNames.push_back(String(kMemString));
    while (m_SettingNames.size() > 1)
        m_SettingNames.pop_back();
    m_SettingNames[0] = "Humanoid";

    m_LastAgentTypeID = kResetLastAgentTypeID;
}

// Out of range gives null without the error that the cost methods log.
const NavMeshAreaData* NavMeshProjectSettings::GetAreaData(int32_t area) const { return IsAreaInRange(area) ? &m_Areas[area] : nullptr; }

float NavMeshProjectSettings::GetAreaCost(int32_t area) const
{
    if (!IsAreaInRange(area))
    {
        MORIX_LOG_ERROR("Index out of bounds");
        return 0.0f;
    }
    return m_Areas[area].cost;
}

void NavMeshProjectSettings::SetAreaCost(int32_t area, float cost)
{
    if (!IsAreaInRange(area))
    {
        MORIX_LOG_ERROR("Index out of bounds");
        return;
    }
    m_Areas[area].cost = cost;
#if MORIX_TEST_FAULTS
    // An installed sink takes the manager's place, so the manager is not told.
    if (s_AreaCostSink != nullptr)
    {
        s_AreaCostSink(area, cost);
        return;
    }
#endif
    TellNavigationManager(area, cost);
}

int32_t NavMeshProjectSettings::GetAreaFromName(const String& name) const
{
    // Current names come before the old alias, so an area really called 'Default' is found without
    // the warning. Among duplicates the lowest index wins.
    for (int32_t i = 0; i < kAreaCount; ++i)
        if (m_Areas[i].name == name)
            return i;
    if (SameText(name, "Default"))
    {
        MORIX_LOG_WARNING("The area name 'Default' is obsolete, please use 'Walkable' instead.");
        return 0;
    }
    return -1;
}

// Unnamed areas are left out, so a position in the result is not an area index: with areas 0, 1, 2
// and 5 named, position 3 is area 5.
dynamic_array<String> NavMeshProjectSettings::GetAreaNames() const
{
    dynamic_array<String> names(kMemAI);
    for (const NavMeshAreaData& area : m_Areas)
        if (!area.name.empty())
            names.push_back(area.name);
    return names;
}

int32_t NavMeshProjectSettings::FindSettings(int32_t agentTypeID) const
{
    for (size_t i = 0; i < m_Settings.size(); ++i)
        if (m_Settings[i].agentTypeID == agentTypeID)
            return static_cast<int32_t>(i);
    return -1;
}

// Steps a linear congruential generator modulo 2^32, unsigned so that overflow wraps. From state 1
// the next ID is 1664525 + 1013904223 = 1015568748. Zero, which marks the default agent type,
// 0xFFFFFFFF and IDs in use are passed over. These constants visit every 32-bit value before
// repeating, so the loop ends while a free ID is left. The state is serialised, so the sequence
// goes on after a reload.
int32_t NavMeshProjectSettings::NewAgentTypeID()
{
    for (;;)
    {
        const uint32_t next = static_cast<uint32_t>(m_LastAgentTypeID) * kAgentTypeIDMultiplier + kAgentTypeIDIncrement;
        m_LastAgentTypeID = static_cast<int32_t>(next);
        if (next != 0u && next != 0xFFFFFFFFu && FindSettings(m_LastAgentTypeID) < 0)
            return m_LastAgentTypeID;
    }
}

NavMeshBuildSettings* NavMeshProjectSettings::CreateSettings()
{
    NavMeshBuildSettings settings;
    settings.agentTypeID = NewAgentTypeID();
    m_Settings.push_back(settings);

    // A new candidate is checked from the first name again, since an earlier entry may match it.
    // With 'New Agent 1' and 'New Agent' present, the second entry changes the candidate to 'New
    // Agent 1', the restart hits the first, and 'New Agent 2' remains.
    String candidate("New Agent");
    int32_t counter = 0;
    for (size_t i = 0; i < m_SettingNames.size();)
    {
        if (m_SettingNames[i] == candidate)
        {
            ++counter;
            candidate = FormatString("New Agent %d", counter);
            i = 0;
            continue;
        }
        ++i;
    }
    m_SettingNames.push_back(candidate);
    // Points into m_Settings, so a later insertion or removal can invalidate it.
    return &m_Settings.back();
}

void NavMeshProjectSettings::RemoveSettings(int32_t agentTypeID)
{
    if (agentTypeID == 0)
    {
        MORIX_LOG_ERROR("Default Agent type cannot be removed");
        return;
    }
    const int32_t position = FindSettings(agentTypeID);
    if (position < 0)
        return;
    // Later records move down one position, so the name at the same position goes too, to keep the
    // lists in step.
    m_Settings.erase(m_Settings.begin() + position);
    if (static_cast<size_t>(position) < m_SettingNames.size())
        m_SettingNames.erase(m_SettingNames.begin() + position);
}

// The record is found by its own ID, so this neither changes an ID nor adds a record; an unknown
// ID is ignored.
void NavMeshProjectSettings::UpdateSettings(const NavMeshBuildSettings& settings)
{
    const int32_t position = FindSettings(settings.agentTypeID);
    if (position >= 0)
        m_Settings[position] = settings;
}

void NavMeshProjectSettings::SetSettingsName(int32_t agentTypeID, const String& name)
{
    const int32_t position = FindSettings(agentTypeID);
    // A record the normalisation put in front has no name of its own: nothing to set.
    if (position >= 0 && static_cast<size_t>(position) < m_SettingNames.size())
        m_SettingNames[position] = name;
}

const NavMeshBuildSettings* NavMeshProjectSettings::GetSettingsByID(int32_t agentTypeID) const
{
    const int32_t position = FindSettings(agentTypeID);
    return position >= 0 ? &m_Settings[position] : nullptr;
}

const NavMeshBuildSettings* NavMeshProjectSettings::GetSettingsByIndex(int32_t index) const
{
    return index >= 0 && index < GetSettingsCount() ? &m_Settings[index] : nullptr;
}

// Null means either an unknown ID or a record with no name at its position.
const String* NavMeshProjectSettings::GetSettingsNameFromID(int32_t agentTypeID) const
{
    const int32_t position = FindSettings(agentTypeID);
    if (position < 0 || static_cast<size_t>(position) >= m_SettingNames.size())
        return nullptr;
    return &m_SettingNames[position];
}

NavMeshProjectSettings* GetNavMeshProjectSettings()
{
    // The slot yields a plain Object, so the cast waits for the type test; an empty slot or
    // another type gives null.
    Object* manager = GetGameManagerByIndexUnchecked(kManagerSlotNavMeshProjectSettings);
    if (manager == nullptr || !manager->IsDerivedFrom(NavMeshProjectSettings::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<NavMeshProjectSettings*>(manager);
}

void RegisterClass_NavMeshProjectSettings()
{
    RegisterClass<NavMeshProjectSettings>(
        {.className = "NavMeshProjectSettings", .module = "AI", .classID = 126, .base = &GlobalGameManager::s_TypeRecord});
}
} // namespace morix
