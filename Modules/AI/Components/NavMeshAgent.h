#pragma once
// NavMeshAgent (class 195): a game object that walks on the navigation mesh. While the behaviour
// is in its update list (enabled on an active game object) and the world plays, it owns one crowd
// agent (m_AgentHandle, 0 while off the mesh), pushes its clamped settings to it with its
// transform's lossy scale folded into radius and height, and keeps the crowd agent and its
// Transform in step: outside moves of the transform reach the crowd at the start of each frame
// step (or before an operation that needs it), and after the crowd update every agent writes its
// position, its turn towards its velocity and, when asked, its alignment to the surface into its
// transform from parallel jobs that never split one hierarchy (NavMeshAgentTransforms.cpp).
//
// Stored form (no version): Behaviour's fields, then "m_AgentTypeID" (meta flag 0x800000),
// "m_Radius", "m_Speed", "m_Acceleration", "avoidancePriority", "m_AngularSpeed",
// "m_StoppingDistance", three bools, an alignment, "m_Height", "m_BaseOffset", "m_WalkableMask",
// "m_ObstacleAvoidanceType" (a 32-bit int). The handle, the manager index, the update flags and
// the deactivated link are run-time state. The reference remapping visits Behaviour's reference.
//
// Values out of range are clamped by CheckConsistency without a message; a NaN speed becomes 0
// (left as it was it would spread into every position the crowd computes for the agent).
//
// Threads: main thread, except UpdateTransformFromSimulation and the scale dispatch's
// ApplyParametersToCrowd, which job workers run, each on its own agent and crowd slot.

#include <cstdint>

#include "Foundation/Math/Vector3.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Modules/AI/Crowd/CrowdAgent.h"
#include "Modules/AI/Crowd/CrowdHandle.h"
#include "Modules/AI/NavMesh/Common/NavMeshTypes.h"

namespace morix
{
class CrowdSimulation;
struct TransformHierarchy;

enum NavMeshAgentUpdateFlags : uint8_t
{
    kAgentUpdatePosition = 0x01,
    kAgentUpdateRotation = 0x02,
    kAgentUpdateUpAxis = 0x04,
};

class NavMeshAgent final : public Behaviour
{
public:
    static constexpr int32_t kClassID = 195;
    static constexpr int32_t kAwakeBucket = 17;
    static constexpr int32_t kAwakeOrder = -100;
    static constexpr float kMinimumSize = 1e-5f;
    static constexpr float kMaximumSpeed = 1e15f;

    explicit NavMeshAgent(MemoryLabel label);
    ~NavMeshAgent() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    // The second reset hook: radius, height and base offset fitted to the renderer's local
    // bounds, then the agent type whose size is nearest.
    void ResetDefaults() override { ResetToRendererBounds(); }
    void ResetToRendererBounds();
    void AddToManager() override;
    void RemoveFromManager() override;

    // The crowd agent's life. CreateCrowdAgent does nothing with a crowd agent already, outside
    // play mode or outside the update list; it warns when there is no mesh or no polygon near.
    void CreateCrowdAgent();
    void DestroyCrowdAgent();
    // CheckConsistency, then parameters and filter into the crowd when on the mesh.
    void ApplyParametersToCrowd();
    void ComputeScaledDimensions(float& radius, float& height) const;
    CrowdAgentParams MakeCrowdParameters() const;

    // Transform to crowd (NavMeshAgentTransforms.cpp). SynchronizeSimulation pushes the foot
    // point with the worker's query (0 on the main thread); the IfMoved form does so only when
    // the transform moved since the crowd last saw it, and logs the guard error off the mesh.
    void SynchronizeSimulation(CrowdSimulation& crowd, int worker);
    void SynchronizeSimulationIfMoved();
    // Crowd to transform, on a job worker: up axis, position, rotation into the hierarchy
    // arrays; true when a stored value changed.
    bool UpdateTransformFromSimulation(TransformHierarchy& hierarchy, int32_t element, float deltaTime);

    // Properties. Each setter stores, then pushes the clamped settings (ApplyParametersToCrowd),
    // except baseOffset (places the transform), agentTypeID (re-creates the crowd agent when it
    // differs) and the update bits.
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float value);
    float GetAngularSpeed() const { return m_AngularSpeed; }
    void SetAngularSpeed(float value);
    float GetAcceleration() const { return m_Acceleration; }
    void SetAcceleration(float value);
    float GetStoppingDistance() const { return m_StoppingDistance; }
    void SetStoppingDistance(float value);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float value);
    float GetHeight() const { return m_Height; }
    void SetHeight(float value);
    int32_t GetAvoidancePriority() const { return avoidancePriority; }
    void SetAvoidancePriority(int32_t value);
    int32_t GetObstacleAvoidanceType() const { return m_ObstacleAvoidanceType; }
    void SetObstacleAvoidanceType(int32_t value);
    bool GetAutoTraverseOffMeshLink() const { return m_AutoTraverseOffMeshLink; }
    void SetAutoTraverseOffMeshLink(bool value);
    bool GetAutoBraking() const { return m_AutoBraking; }
    void SetAutoBraking(bool value);
    bool GetAutoRepath() const { return m_AutoRepath; }
    void SetAutoRepath(bool value);
    uint32_t GetWalkableMask() const { return m_WalkableMask; }
    void SetWalkableMask(uint32_t value);
    float GetBaseOffset() const { return m_BaseOffset; }
    void SetBaseOffset(float value);
    int32_t GetAgentTypeID() const { return m_AgentTypeID; }
    void SetAgentTypeID(int32_t value);
    bool GetUpdatePosition() const { return (m_UpdateFlags & kAgentUpdatePosition) != 0; }
    void SetUpdatePosition(bool value);
    bool GetUpdateRotation() const { return (m_UpdateFlags & kAgentUpdateRotation) != 0; }
    void SetUpdateRotation(bool value);
    bool GetUpdateUpAxis() const { return (m_UpdateFlags & kAgentUpdateUpAxis) != 0; }
    void SetUpdateUpAxis(bool value);
    uint8_t GetUpdateFlags() const { return m_UpdateFlags; }
    bool IsOnNavMesh() const { return m_AgentHandle != 0; }
    CrowdHandle GetAgentHandle() const { return m_AgentHandle; }
    int32_t GetManagerIndex() const { return m_ManagerIndex; }

    static void InitializeClass();
    static void CleanupClass();
    // The two change systems, -1 outside the class's life.
    static int32_t GetAgentTransformSystem();
    static int32_t GetAgentScaleSystem();
    // The navigation manager's crowd, null without one; the game object's transform, or null.
    static CrowdSimulation* GetCrowd();
    Transform* GetAgentTransform() const;

private:
    // Moves the transform so that its local point (0, -m_BaseOffset, 0) lies on the crowd
    // agent's position, after pushing an outside move first.
    void PlaceTransformOnAgent();
    // The pending change of AgentTransformSystem on the element, if any.
    bool HasPendingTransformChange() const;

    int32_t m_AgentTypeID;
    float m_Radius;
    float m_Height;
    float m_BaseOffset;
    float m_Speed;
    float m_AngularSpeed;
    float m_Acceleration;
    float m_StoppingDistance;
    CrowdHandle m_AgentHandle = 0;
    int32_t m_DeactivatedLinkOwner = 0;
    PolygonRef m_DeactivatedLink = 0;
    int32_t m_ManagerIndex = -1;
    int32_t m_ObstacleAvoidanceType;
    uint32_t m_WalkableMask;
    int32_t avoidancePriority;
    bool m_AutoTraverseOffMeshLink;
    bool m_AutoBraking;
    bool m_AutoRepath;
    uint8_t m_UpdateFlags = kAgentUpdatePosition | kAgentUpdateRotation | kAgentUpdateUpAxis;
};

// The frame step's two halves (the manager calls them through its component calls): the
// synchronisation dispatch of both change systems, and the write-back of every registered
// agent's crowd results into its transform.
void SynchronizeNavMeshAgents();
void UpdateNavMeshAgentTransforms(NavMeshAgent* const* agents, int32_t count, float deltaTime);

// Runs the write-back's jobs on the calling thread instead of the workers (the single-thread
// comparisons of the tests and benchmarks); the results are the same bits either way.
void SetNavMeshAgentJobsRunHere(bool runHere);
#if MORIX_TEST_FAULTS
// Tests only: the agent counts of the last write-back's jobs, in order (count of them given back).
int32_t GetLastNavMeshAgentJobSizes(int32_t* sizes, int32_t capacity);
#endif

// Class 195, module "AI". Main thread, before type indices are assigned.
void RegisterClass_NavMeshAgent();
} // namespace morix
