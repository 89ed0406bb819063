#pragma once
// The one registry of active lights. Every Light that is enabled on an active game object is
// linked into its list (newest at the front; walks run oldest first), and its transform is
// watched through the transform change dispatch so that culling can bring moved lights up to
// date before it reads them. The registry also owns the falloff tables lights share: lights
// whose 13 falloff samples hash alike hold the same table, and all-zero samples stand for the
// default table of the engine's own attenuation (kept here while there is no realtime GI).
//
// Create and Destroy belong to the lighting classes' start-up and clean-up; Create is safe to
// call when the registry exists already.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
class Light;
class LightFalloffTable;
enum class LightType : int32_t;

// A light's place in the registry's list: both links null while it is not registered.
struct LightListNode
{
    LightListNode* next = nullptr;
    LightListNode* prev = nullptr;
    Light* light = nullptr;
    bool IsLinked() const { return next != nullptr; }
};

class LightRegistry
{
public:
    static void Create();
    static void Destroy();

    // Links the light at the front (unlinking it first when linked) and watches its transform.
    void AddLight(Light& light);
    // Unlinks it when linked and stops watching its transform.
    void RemoveLight(Light& light);
    // False for a light that is not linked; else whether its transform has no pending change.
    bool IsLightUpToDate(const Light& light) const;
    // Every light whose transform changed since the last call recomputes its transform data.
    void UpdateChangedLights();

    int32_t GetLightCount() const { return m_LightCount; }
    // The registered lights, oldest first.
    void GetAllLights(dynamic_array<Light*>& out) const;
    template<class Function>
    void ForEachLight(Function&& function) const
    {
        for (const LightListNode* node = m_Head.prev; node != &m_Head; node = node->prev)
            function(*node->light);
    }
    // The lights of the type whose culling mask has the layer's bit, oldest first.
    void GetLights(LightType type, int32_t layer, dynamic_array<Light*>& out) const;

    // The shared table for 13 samples, with one reference for the caller.
    LightFalloffTable* GetFalloffTable(const float* samples);
    // The registry's own default table (no reference taken).
    LightFalloffTable* GetDefaultFalloffTable() const { return m_DefaultTable; }
    size_t GetSharedFalloffTableCount() const { return m_Tables.size(); }
    bool GetTablesChanged() const { return m_TablesChanged; }
    void ClearTablesChanged() { m_TablesChanged = false; }
    // Sorts the shared tables by hash and drops duplicates.
    void SortFalloffTables();

    int32_t GetTransformSystem() const { return m_TransformSystem; }

    // Made and destroyed through Create and Destroy.
    LightRegistry();
    ~LightRegistry();
    LightRegistry(const LightRegistry&) = delete;
    LightRegistry& operator=(const LightRegistry&) = delete;

private:
    void EnsureTransformSystem();

    LightListNode m_Head;
    int32_t m_LightCount = 0;
    dynamic_array<LightFalloffTable*> m_Tables;
    bool m_NeedsSort = false;
    bool m_TablesChanged = false;
    LightFalloffTable* m_DefaultTable = nullptr;
    int32_t m_TransformSystem = -1;
};

// Null before Create and after Destroy.
LightRegistry* GetLightRegistry();

// Every Light object (registered or not) recomputes its render data.
void RefreshAllLights();
} // namespace morix
