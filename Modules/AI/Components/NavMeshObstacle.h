#pragma once
// NavMeshObstacle (class 208): a capsule or box that agents keep out of. Every frame the
// manager's obstacle pass asks it to update its carve state from its transform's motion and then
// gives it one role: an avoidance obstacle in the crowd, or a shape the carving scheduler cuts
// out of the tiles it covers (a copy of GetCarveShape; the carving jobs never read the component).
//
// Stored form (version 3): Behaviour's fields, "m_Shape", "m_Extents", "m_MoveThreshold",
// "m_Carve", "m_CarveOnlyStationary", an alignment, "m_Center", "m_TimeToStationary". The
// tolerant read converts version 1 ("m_Radius", "m_Height": a capsule) and version 2 ("m_Size").
//
// Non-finite sizes, centres, thresholds and times are refused by the setters (error, value
// kept) and replaced by the defaults in CheckConsistency: a NaN squares into "never moved" in
// the motion tests and would hand the carver NaN planes.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Modules/AI/Manager/NavigationComponentCalls.h"
#include "Modules/AI/NavMesh/Carving/CarveShape.h"

namespace morix
{
class Transform;

enum NavMeshObstacleChangeFlags : uint32_t
{
    kObstacleMoved = 1,
    kObstacleRotated = 2,
    kObstacleScaled = 4,
    kObstacleChanged = 8,
};

class NavMeshObstacle final : public Behaviour
{
public:
    static constexpr int32_t kClassID = 208;
    static constexpr int32_t kVersion = 3;
    static constexpr float kMinimumSize = 1e-5f;

    explicit NavMeshObstacle(MemoryLabel label);
    ~NavMeshObstacle() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    // The second reset hook fits the shape to the renderer's bounds.
    void ResetDefaults() override { FitExtents(); }
    void AddToManager() override;
    void RemoveFromManager() override;

    // Properties as scripts see them.
    int32_t GetShape() const { return m_Shape; }
    void SetShape(int32_t shape);
    Vector3f GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    Vector3f GetSize() const { return m_Extents * 2.0f; }
    void SetSize(const Vector3f& size);
    float GetRadius() const { return m_Extents.x; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Extents.y * 2.0f; }
    void SetHeight(float height);
    Vector3f GetVelocity() const { return m_Velocity; }
    void SetVelocity(const Vector3f& velocity);
    bool GetCarving() const { return m_Carve; }
    void SetCarving(bool carve);
    bool GetCarveOnlyStationary() const { return m_CarveOnlyStationary; }
    void SetCarveOnlyStationary(bool value);
    float GetCarvingMoveThreshold() const { return m_MoveThreshold; }
    void SetCarvingMoveThreshold(float value);
    float GetCarvingTimeToStationary() const { return m_TimeToStationary; }
    void SetCarvingTimeToStationary(float value);
    // Centre and extents from the renderer's local bounds (rounded to 0.001), else defaults.
    void FitExtents();

    // The per-frame motion decision with the frame's delta time; the manager's call reads the
    // time manager's.
    void UpdateCarveState(float deltaTime);
    void GetCarveShape(CarveShape& out) const;
    Vector3f GetWorldExtents() const;
    void GetWorldCenterAndAxes(Vector3f& center, Vector3f axes[3]) const;
    // What the obstacle pass reads (a shape other than 0 reads as a box).
    void ReadForManager(NavMeshObstacleReadout& out) const;
    // Takes the obstacle system's pending change bit of the transform into the change flags (the
    // manager's pass takes the frame's changes for every obstacle at once instead).
    void TakeTransformChange();
    void MarkTransformChanged() { m_ChangeFlags |= kObstacleMoved | kObstacleRotated | kObstacleScaled; }

    Vector3f GetExtents() const { return m_Extents; }
    int32_t GetIsMoving() const { return m_IsMoving; }
    uint32_t GetCarveVersion() const { return m_CarveVersion; }
    uint32_t GetChangeFlags() const { return m_ChangeFlags; }
    float GetStationaryTime() const { return m_StationaryTime; }
    int32_t GetManagerIndex() const { return m_ManagerIndex; }
    Transform* GetObstacleTransform() const;

    static void InitializeClass();
    static void CleanupClass();
    // The obstacle's transform-change system, -1 outside the class's life.
    static int32_t GetObstacleTransformSystem();

private:
    bool HasMovedMoreThan(float threshold) const;
    void CaptureTransform();
    // World half extents for an absolute lossy scale.
    Vector3f ScaledExtents(const Vector3f& absoluteScale) const;
    void FitShape();
    void SetDefaultSerializedValues();

    int32_t m_Shape;
    Vector3f m_Extents;
    float m_MoveThreshold;
    bool m_Carve;
    bool m_CarveOnlyStationary;
    Vector3f m_Center;
    float m_TimeToStationary;

    Vector3f m_Velocity = Vector3f::zero;
    int32_t m_ManagerIndex = -1;
    Vector3f m_LastPosition = Vector3f::zero;
    Quaternionf m_LastRotation = Quaternionf::identity();
    Vector3f m_LastScale = Vector3f(1.0f, 1.0f, 1.0f);
    float m_ScaledExtentsSqr = 0.0f;
    uint32_t m_ChangeFlags = kObstacleChanged;
    int32_t m_IsMoving = 0;
    float m_StationaryTime = 0.0f;
    uint32_t m_CarveVersion = 0;
};

// Class 208, module "AI". Main thread, before type indices are assigned.
void RegisterClass_NavMeshObstacle();
} // namespace morix
