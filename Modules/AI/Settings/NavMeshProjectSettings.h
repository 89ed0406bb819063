#pragma once
// NavMeshProjectSettings (class 126, global manager slot 15): the project's 32 navigation areas
// (name and default cost) and its agent types, each a build settings record with a display
// name. Entry 0 of the agent types is the default type, ID 0; IDs are unique, and -1 is never
// handed out (the lookups of the bindings use it for "no agent type").
//
// Stored form (version 2): "areas" (through a temporary array of 32; a read takes back the first
// min(stored, 32) entries, the tolerant read only when it found the field), "m_LastAgentTypeID",
// "m_Settings", "m_SettingNames". Every transfer but the reference remapping ends in the
// normalisation: area 0 "Default" becomes "Walkable"; an empty or missing first name becomes
// "Humanoid"; a default record (climb 0.75) goes in front when the first ID is not 0, without a
// name, so the names list may be shorter than the records.
//
// Lookups hand out pointers into m_Settings, valid until its next change: copy at once.
//
// Threads: main thread only; no locks.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"
#include "Modules/AI/NavMesh/Common/NavMeshBuildSettings.h"

namespace morix
{
struct NavMeshAreaData
{
    static constexpr const char* kTypeName = "NavMeshAreaData";

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    String name{kMemString};
    float cost = 1.0f;
};

class NavMeshProjectSettings final : public GlobalGameManager
{
public:
    static constexpr int kVersion = 2;
    static constexpr int kAreaCount = 32;
    static constexpr int32_t kResetLastAgentTypeID = static_cast<int32_t>(0xCB1AB31Fu);
    // The climb of the default agent type ("Humanoid").
    static constexpr float kDefaultAgentClimb = 0.75f;

    explicit NavMeshProjectSettings(MemoryLabel label);
    ~NavMeshProjectSettings() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;

    // Area indices are taken unsigned: outside 0..31 logs "Index out of bounds"; the getter gives
    // 0 and the setter changes nothing.
    float GetAreaCost(int32_t area) const;
    // Stored as given, then handed to the navigation manager for the crowd.
    void SetAreaCost(int32_t area, float cost);
    // The first area with exactly this name; "Default" (obsolete) warns and gives 0; else -1.
    int32_t GetAreaFromName(const String& name) const;
    dynamic_array<String> GetAreaNames() const;
    // Null outside 0..31.
    const NavMeshAreaData* GetAreaData(int32_t area) const;

    NavMeshBuildSettings* CreateSettings();
    void RemoveSettings(int32_t agentTypeID);
    void UpdateSettings(const NavMeshBuildSettings& settings);
    void SetSettingsName(int32_t agentTypeID, const String& name);
    const NavMeshBuildSettings* GetSettingsByID(int32_t agentTypeID) const;
    int32_t GetSettingsCount() const { return static_cast<int32_t>(m_Settings.size()); }
    const NavMeshBuildSettings* GetSettingsByIndex(int32_t index) const;
    const String* GetSettingsNameFromID(int32_t agentTypeID) const;
    int32_t NewAgentTypeID();

    int32_t GetLastAgentTypeID() const { return m_LastAgentTypeID; }
    const dynamic_array<String>& GetSettingNames() const { return m_SettingNames; }

private:
    void Normalize();
    // The position of the first record with the ID, or -1.
    int32_t FindSettings(int32_t agentTypeID) const;

    NavMeshAreaData m_Areas[kAreaCount];
    int32_t m_LastAgentTypeID;
    dynamic_array<NavMeshBuildSettings> m_Settings;
    dynamic_array<String> m_SettingNames;
};

// The manager in slot 15, or null when it is not loaded.
NavMeshProjectSettings* GetNavMeshProjectSettings();

#if MORIX_TEST_FAULTS
// Tests only: where SetAreaCost hands a changed cost instead of the navigation manager (null
// restores the manager).
using NavMeshAreaCostSink = void (*)(int32_t area, float cost);
void SetNavMeshAreaCostSinkForTests(NavMeshAreaCostSink sink);
#endif

// Class 126, module "AI". Main thread, before type indices are assigned.
void RegisterClass_NavMeshProjectSettings();
} // namespace morix
