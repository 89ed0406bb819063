#pragma once
// Physics2DSettings (class 19, global manager slot 16): the project's 2D physics settings,
// loaded once with the global managers: the world's gravity, the default material, the
// solver's iteration counts and tuning limits, the query and callback flags and the 32 x 32
// layer collision matrix, plus collider display values scripts may read and write (never
// stored).
//
// The settings push into the solver three times: after loading (AwakeFromLoad sets the world's
// gravity and writes the thirteen process-wide tuning values), on every script change (float
// setters write all thirteen again, the gravity setter reaches the world at once) and at Reset
// (the tuning values' defaults, the world's gravity untouched). Setters clamp silently;
// CheckConsistency repairs stored values with the same ranges.
//
// Stored form (version 3): m_Gravity, m_DefaultMaterial, m_VelocityIterations,
// m_PositionIterations, eleven floats (m_VelocityThreshold .. m_DefaultContactOffset), six bools
// (m_AutoSimulation .. m_AutoSyncTransforms), align, m_LayerCollisionMatrix, align. A stored
// matrix of other than 32 rows is brought to 32 on read: missing rows collide with everything,
// extra rows are dropped.
//
// The class callbacks bracket the one 2D world: InitializeClass creates it, CleanupClass
// destroys it, through the record the world installs (Physics2DSettingsHooks.h).
//
// Main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector2.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"

namespace morix
{
class Physics2DSettings final : public GlobalGameManager
{
public:
    static constexpr int kVersion = 3;
    static constexpr int kLayerCount = 32;
    static constexpr uint32_t kEveryLayer = 0xFFFFFFFFu;
    // The ranges of the setters and of CheckConsistency.
    static constexpr float kMinimumTuningValue = 0.0001f;
    static constexpr float kMaximumTuningValue = 1000000.0f;
    static constexpr float kMaximumContactOffset = 1.0f;
    static constexpr float kMinimumContactArrowScale = 0.1f;
    static constexpr float kMaximumContactArrowScale = 1.0f;

    explicit Physics2DSettings(MemoryLabel label);
    ~Physics2DSettings() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Sets the world's gravity and writes the tuning values; clamps nothing.
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    // Clamps every stored value to its range; writes no tuning value.
    void CheckConsistency() override;
    // Every field and display value to its default, the tuning values' defaults, 32 rows of
    // every bit; the world's gravity is left alone.
    void Reset() override;

    // Field renames, the world's scene-unload reset, the world with zero gravity.
    static void InitializeClass();
    static void CleanupClass();

    // Writes the thirteen tuning values from the current fields.
    void ApplySolverTuning() const;

    const Vector2f& GetGravity() const { return m_Gravity; }
    // Stored and handed to the world, which wakes the sleeping dynamic bodies unless it is
    // exactly (0, 0), even when unchanged.
    void SetGravity(const Vector2f& gravity);
    InstanceID GetDefaultMaterialID() const { return m_DefaultMaterial.GetInstanceID(); }
    void SetDefaultMaterialID(InstanceID material) { m_DefaultMaterial.SetInstanceID(material); }

    int32_t GetVelocityIterations() const { return m_VelocityIterations; }
    int32_t GetPositionIterations() const { return m_PositionIterations; }
    // Values of 0 or less become 1.
    void SetVelocityIterations(int32_t iterations);
    void SetPositionIterations(int32_t iterations);

    // The float settings: clamped, stored, then all tuning values written.
    float GetVelocityThreshold() const { return m_VelocityThreshold; }
    void SetVelocityThreshold(float value);
    float GetMaxLinearCorrection() const { return m_MaxLinearCorrection; }
    void SetMaxLinearCorrection(float value);
    float GetMaxAngularCorrection() const { return m_MaxAngularCorrection; }
    void SetMaxAngularCorrection(float degrees);
    float GetMaxTranslationSpeed() const { return m_MaxTranslationSpeed; }
    void SetMaxTranslationSpeed(float value);
    float GetMaxRotationSpeed() const { return m_MaxRotationSpeed; }
    void SetMaxRotationSpeed(float degrees);
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    void SetDefaultContactOffset(float value);
    float GetBaumgarteScale() const { return m_BaumgarteScale; }
    void SetBaumgarteScale(float value);
    float GetBaumgarteTOIScale() const { return m_BaumgarteTimeOfImpactScale; }
    void SetBaumgarteTOIScale(float value);
    float GetTimeToSleep() const { return m_TimeToSleep; }
    void SetTimeToSleep(float value);
    float GetLinearSleepTolerance() const { return m_LinearSleepTolerance; }
    void SetLinearSleepTolerance(float value);
    float GetAngularSleepTolerance() const { return m_AngularSleepTolerance; }
    void SetAngularSleepTolerance(float degrees);

    // The flags: plain stores.
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool on) { m_QueriesHitTriggers = on; }
    bool GetQueriesStartInColliders() const { return m_QueriesStartInColliders; }
    void SetQueriesStartInColliders(bool on) { m_QueriesStartInColliders = on; }
    bool GetChangeStopsCallbacks() const { return m_ChangeStopsCallbacks; }
    void SetChangeStopsCallbacks(bool on) { m_ChangeStopsCallbacks = on; }
    bool GetCallbacksOnDisable() const { return m_CallbacksOnDisable; }
    void SetCallbacksOnDisable(bool on) { m_CallbacksOnDisable = on; }
    bool GetAutoSyncTransforms() const { return m_AutoSyncTransforms; }
    void SetAutoSyncTransforms(bool on) { m_AutoSyncTransforms = on; }
    bool GetAutoSimulation() const { return m_AutoSimulation; }
    void SetAutoSimulation(bool on) { m_AutoSimulation = on; }

    // The display values: plain stores but the arrow scale, clamped to 0.1..1.
    bool GetAlwaysShowColliders() const { return m_AlwaysShowColliders; }
    void SetAlwaysShowColliders(bool on) { m_AlwaysShowColliders = on; }
    bool GetShowColliderSleep() const { return m_ShowColliderSleep; }
    void SetShowColliderSleep(bool on) { m_ShowColliderSleep = on; }
    bool GetShowColliderContacts() const { return m_ShowColliderContacts; }
    void SetShowColliderContacts(bool on) { m_ShowColliderContacts = on; }
    bool GetShowColliderAABB() const { return m_ShowColliderAABB; }
    void SetShowColliderAABB(bool on) { m_ShowColliderAABB = on; }
    float GetContactArrowScale() const { return m_ContactArrowScale; }
    void SetContactArrowScale(float scale);
    const ColorRGBA& GetColliderAwakeColor() const { return m_ColliderAwakeColor; }
    void SetColliderAwakeColor(const ColorRGBA& color) { m_ColliderAwakeColor = color; }
    const ColorRGBA& GetColliderAsleepColor() const { return m_ColliderAsleepColor; }
    void SetColliderAsleepColor(const ColorRGBA& color) { m_ColliderAsleepColor = color; }
    const ColorRGBA& GetColliderContactColor() const { return m_ColliderContactColor; }
    void SetColliderContactColor(const ColorRGBA& color) { m_ColliderContactColor = color; }
    const ColorRGBA& GetColliderAABBColor() const { return m_ColliderAABBColor; }
    void SetColliderAABBColor(const ColorRGBA& color) { m_ColliderAABBColor = color; }

    // The layer matrix: bit j of row i set means layer i collides with layer j. Layers outside
    // 0..31 are refused with an error and answered neutrally (no change, false, every bit).
    const dynamic_array<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }
    // Both rows change; the fixtures of the bodies on either layer are re-filtered.
    void IgnoreLayerCollision(int32_t layer1, int32_t layer2, bool ignore);
    bool GetIgnoreLayerCollision(int32_t layer1, int32_t layer2) const;
    // One row only; nothing is re-filtered.
    void SetLayerCollisionMask(int32_t layer, uint32_t mask);
    uint32_t GetLayerCollisionMask(int32_t layer) const;

private:
    template<class TransferFunction>
    void TransferFields(TransferFunction& transfer);
    void ResetLayerCollisionMatrix();
    // Rows missing filled with every bit, extra rows dropped.
    void FitLayerCollisionMatrix();

    // Declared in the object's own order; only the transfer order reaches files.
    Vector2f m_Gravity;
    PPtr<Object> m_DefaultMaterial;
    int32_t m_VelocityIterations;
    int32_t m_PositionIterations;
    float m_VelocityThreshold;
    float m_MaxLinearCorrection;
    float m_MaxAngularCorrection;
    float m_MaxTranslationSpeed;
    float m_MaxRotationSpeed;
    float m_DefaultContactOffset;
    float m_BaumgarteScale;
    float m_BaumgarteTimeOfImpactScale;
    float m_TimeToSleep;
    float m_LinearSleepTolerance;
    float m_AngularSleepTolerance;
    bool m_QueriesHitTriggers;
    bool m_QueriesStartInColliders;
    bool m_ChangeStopsCallbacks;
    bool m_CallbacksOnDisable;
    bool m_AutoSyncTransforms;
    bool m_AutoSimulation;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;

    bool m_AlwaysShowColliders;
    bool m_ShowColliderSleep;
    bool m_ShowColliderContacts;
    bool m_ShowColliderAABB;
    float m_ContactArrowScale;
    ColorRGBA m_ColliderAwakeColor;
    ColorRGBA m_ColliderAsleepColor;
    ColorRGBA m_ColliderContactColor;
    ColorRGBA m_ColliderAABBColor;
};

// The manager in slot 16, or null when it is not loaded.
Physics2DSettings* GetPhysics2DSettings();

// Class 19, module "Physics2D". Main thread, before type indices are assigned.
void RegisterClass_Physics2DSettings();
} // namespace morix
