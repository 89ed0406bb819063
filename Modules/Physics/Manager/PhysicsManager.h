#pragma once
// PhysicsManager (class 55, global manager slot 9): the project's 3D physics settings, stored
// with the global managers, and the layer collision matrix. The one PhysX scene it owns is
// built and rebuilt from these settings by PhysicsScene.h.
//
// Stored form (version 7): m_Gravity, m_DefaultMaterial, m_BounceThreshold, m_SleepThreshold,
// m_DefaultContactOffset, m_DefaultSolverIterations, m_DefaultSolverVelocityIterations,
// m_QueriesHitBackfaces, m_QueriesHitTriggers, m_EnableAdaptiveForce (aligned),
// m_ClothInterCollisionDistance, m_ClothInterCollisionStiffness, m_ContactsGeneration
// (aligned), m_LayerCollisionMatrix (aligned), m_AutoSimulation, m_AutoSyncTransforms,
// m_ClothInterCollisionSettingsToggle (aligned), m_ContactPairsMode, m_BroadphaseType,
// m_WorldBounds, m_WorldSubdivisions. Older data: version 1 names m_QueriesHitTriggers
// "m_RaycastsHitTriggers", version 3 stores the bool "m_EnablePCM" for m_ContactsGeneration,
// and four older field names are renamed at start-up.
//
// Reading applies rules: without PhysX the sleep threshold, contact offset and iteration counts
// read are not applied; a contact offset at or below 0 is refused with an error; iteration
// counts are clamped to 1..255. A stored matrix shorter than 32 entries is padded with
// "every layer collides".
//
// Main thread.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"
#include "Modules/Physics/Cooking/FastCooker.h"
#include "Modules/Physics/Queries/PhysicsQuery.h"
#include "Modules/Physics/Records/PhysicsManagerHooks.h"
#include "PlatformLayers/PhysicsEngine/Actors/PhysicsEngineActors.h"

namespace morix
{
class PhysicMaterial;

class PhysicsManager final : public GlobalGameManager, public physx::PxSimulationEventCallback
{
public:
    static constexpr int kVersion = 7;
    static constexpr int kLayerCount = kPhysicsLayerCount;
    static constexpr int32_t kMaxSolverIterations = 255;

    explicit PhysicsManager(MemoryLabel label);
    ~PhysicsManager() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void Reset() override;
    void CleanupBeforeDestroy() override;

    // Settings. The setters that change the scene skip it when PhysX is unavailable.
    const Vector3f& GetGravity() const { return m_Gravity; }
    // A change of any component: stored, given to the scene, and every dynamic body of the
    // scene is woken.
    void SetGravity(const Vector3f& gravity);
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    void SetDefaultContactOffset(float offset);
    float GetBounceThreshold() const { return m_BounceThreshold; }
    void SetBounceThreshold(float threshold);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    void SetSleepThreshold(float threshold);
    int32_t GetDefaultSolverIterations() const { return m_DefaultSolverIterations; }
    void SetDefaultSolverIterations(int32_t iterations);
    int32_t GetDefaultSolverVelocityIterations() const { return m_DefaultSolverVelocityIterations; }
    void SetDefaultSolverVelocityIterations(int32_t iterations);
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool on) { m_QueriesHitTriggers = on; }
    bool GetQueriesHitBackfaces() const { return m_QueriesHitBackfaces; }
    void SetQueriesHitBackfaces(bool on) { m_QueriesHitBackfaces = on; }
    // No such setting: the setters do nothing, the getters answer 0.
    float GetSleepVelocity() const { return 0.0f; }
    void SetSleepVelocity(float) {}
    float GetSleepAngularVelocity() const { return 0.0f; }
    void SetSleepAngularVelocity(float) {}
    float GetClothInterCollisionDistance() const { return m_ClothInterCollisionDistance; }
    void SetClothInterCollisionDistance(float distance);
    float GetClothInterCollisionStiffness() const { return m_ClothInterCollisionStiffness; }
    void SetClothInterCollisionStiffness(float stiffness);
    bool GetClothInterCollisionSettingsToggle() const { return m_ClothInterCollisionSettingsToggle; }
    void SetClothInterCollisionSettingsToggle(bool on) { m_ClothInterCollisionSettingsToggle = on; }
    bool GetAutoSimulation() const { return m_AutoSimulation; }
    void SetAutoSimulation(bool on) { m_AutoSimulation = on; }
    bool GetAutoSyncTransforms() const { return m_AutoSyncTransforms; }
    void SetAutoSyncTransforms(bool on) { m_AutoSyncTransforms = on; }
    bool GetEnableAdaptiveForce() const { return m_EnableAdaptiveForce; }
    int32_t GetContactsGeneration() const { return m_ContactsGeneration; }
    int32_t GetContactPairsMode() const { return m_ContactPairsMode; }
    int32_t GetBroadphaseType() const { return m_BroadphaseType; }
    const AABB& GetWorldBounds() const { return m_WorldBounds; }
    int32_t GetWorldSubdivisions() const { return m_WorldSubdivisions; }
    InstanceID GetDefaultMaterialID() const { return m_DefaultMaterial.GetInstanceID(); }
    void SetDefaultMaterialID(InstanceID material) { m_DefaultMaterial.SetInstanceID(material); }
    // The resolved default material, or null (also once that material has gone away).
    PhysicMaterial* GetDefaultMaterial() const;

    // The layer matrix: entry i bit j set means layers i and j collide.
    const dynamic_array<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }
    // Layers outside 0..31 are refused with an error. A change clears (or sets) both bits and
    // has the scene re-filter the pairs of the dynamic bodies' shapes on either layer.
    void IgnoreLayerCollision(int32_t layer1, int32_t layer2, bool ignore);
    // False for layers outside 0..31 (after an error).
    bool GetIgnoreLayerCollision(int32_t layer1, int32_t layer2) const;

    // With the multi-box broad phase only: stores the bounds and subdivisions and replaces the
    // scene's regions by the grid over them.
    void RebuildBroadphaseRegions(const AABB& bounds, int32_t subdivisions);

    // Resolves m_DefaultMaterial and applies it (or the plain default) to the SDK's first
    // material.
    void ResolveDefaultMaterial();

    // One step of the scene: refused (with a warning) for a step that is not positive and from
    // inside a step's own messages; skipped while the scene has nothing dynamic. The main thread
    // runs queued jobs while the step runs on the workers; poses are written back parents first,
    // then the trigger and collision messages go out.
    void Simulate(float step);
    // Pushes every pending transform change into the scene.
    void SyncTransforms();
    // The frame's two interpolation points (before and after the fixed steps).
    void ResetInterpolatedPoses();
    void InterpolateBodies();
    // Read by job-side code: true while a step runs.
    bool IsInSimulation() const { return m_InSimulation.load(std::memory_order_acquire); }
    double GetLastStepTime() const { return m_LastStepTime; }
    float GetLastStepLength() const { return m_LastStepLength; }
    // The time manager's fixed step (0.02 without one).
    float GetFixedStepLength() const;

    // The scene's event callbacks, inside the fetch: contact and trigger pairs and broken joints
    // are recorded for the messages after it.
    void onConstraintBreak(physx::PxConstraintInfo* constraints, physx::PxU32 count) override;
    void onWake(physx::PxActor**, physx::PxU32) override {}
    void onSleep(physx::PxActor**, physx::PxU32) override {}
    void onContact(const physx::PxContactPairHeader& header, const physx::PxContactPair* pairs, physx::PxU32 count) override;
    void onTrigger(physx::PxTriggerPair* pairs, physx::PxU32 count) override;

    // The manager's own cooking object for quick cooks; null when the foundation is absent.
    physx::PxCooking* GetFastCooker() const { return m_FastCooker.GetCooking(); }
    // PhysX stopping while the manager lives: the cooker goes with its foundation.
    void ReleaseFastCooker() { m_FastCooker.Release(); }

    // The scene queries, built with the manager.
    PhysicsQuery& GetPhysicsQuery() { return m_PhysicsQuery; }

    // Installs the manager as the scene's event callback (null first).
    void InstallSimulationEventCallback();

private:
    template<class TransferFunction>
    void TransferRead(TransferFunction& transfer);
    void ApplyResetDefaults();
    void LogPendingMessages();

    Vector3f m_Gravity;
    float m_SleepThreshold;
    float m_DefaultContactOffset;
    float m_BounceThreshold;
    bool m_QueriesHitTriggers;
    bool m_EnableAdaptiveForce;
    PPtr<PhysicMaterial> m_DefaultMaterial;
    PhysicMaterial* m_DefaultMaterialCache = nullptr;
    int32_t m_DefaultSolverIterations;
    int32_t m_DefaultSolverVelocityIterations;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
    int32_t m_ContactsGeneration = 1;
    bool m_QueriesHitBackfaces;
    bool m_AutoSimulation = true;
    bool m_AutoSyncTransforms;
    std::atomic<bool> m_InSimulation{false};
    double m_LastStepTime = 0.0;
    float m_LastStepLength = 0.0f;
    float m_ClothInterCollisionDistance;
    float m_ClothInterCollisionStiffness;
    bool m_ClothInterCollisionSettingsToggle;
    int32_t m_ContactPairsMode;
    int32_t m_BroadphaseType = 0;
    AABB m_WorldBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(250.0f, 250.0f, 250.0f));
    int32_t m_WorldSubdivisions = 8;
    FastCooker m_FastCooker;
    PhysicsQuery m_PhysicsQuery;
};

// The manager in slot 9, or null when it is not loaded.
PhysicsManager* GetPhysicsManager();
// The manager as the record the bodies and the colliders reach it through, which its class
// initialisation installs.
const PhysicsManagerHooks& GetManagerHooks();
} // namespace morix
