using System.Runtime.CompilerServices;

namespace MorixEngine.AI
{
    // How an agent avoids the others: the quality of its sampling, none to the finest.
    public enum ObstacleAvoidanceType
    {
        NoObstacleAvoidance = 0,
        LowQualityObstacleAvoidance = 1,
        MedQualityObstacleAvoidance = 2,
        GoodQualityObstacleAvoidance = 3,
        HighQualityObstacleAvoidance = 4,
    }

    // A game object walking on the navigation mesh. Its operations need the agent placed on the
    // mesh; off it the engine logs why and answers neutrally.
    public sealed class NavMeshAgent : Behaviour
    {
        public extern float stoppingDistance { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float baseOffset { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool autoTraverseOffMeshLink { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool autoBraking { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool autoRepath { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int walkableMask { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int areaMask { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float speed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float angularSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float acceleration { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool updatePosition { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool updateRotation { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool updateUpAxis { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float radius { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float height { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern ObstacleAvoidanceType obstacleAvoidanceType { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int avoidancePriority { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool isOnNavMesh { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float remainingDistance { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isOnOffMeshLink { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool hasPath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool pathPending { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isPathStale { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern NavMeshPathStatus pathStatus { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public Vector3 destination
        {
            get
            {
                Vector3 value;
                INTERNAL_get_destination(out value);
                return value;
            }
            set { INTERNAL_set_destination(ref value); }
        }

        public Vector3 velocity
        {
            get
            {
                Vector3 value;
                INTERNAL_get_velocity(out value);
                return value;
            }
            set { INTERNAL_set_velocity(ref value); }
        }

        public Vector3 nextPosition
        {
            get
            {
                Vector3 value;
                INTERNAL_get_nextPosition(out value);
                return value;
            }
            set { INTERNAL_set_nextPosition(ref value); }
        }

        public Vector3 steeringTarget
        {
            get
            {
                Vector3 value;
                INTERNAL_get_steeringTarget(out value);
                return value;
            }
        }

        public Vector3 desiredVelocity
        {
            get
            {
                Vector3 value;
                INTERNAL_get_desiredVelocity(out value);
                return value;
            }
        }

        public Vector3 pathEndPosition
        {
            get
            {
                Vector3 value;
                INTERNAL_get_pathEndPosition(out value);
                return value;
            }
        }

        public extern bool isStopped { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public extern int agentTypeID { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public Object navMeshOwner { get { return GetOwnerInternal(); } }

        public NavMeshPath path
        {
            get
            {
                var result = new NavMeshPath();
                CopyPathTo(result);
                return result;
            }
            set
            {
                if (value == null)
                    throw new System.NullReferenceException();
                SetPath(value);
            }
        }

        public bool SetDestination(Vector3 target) { return INTERNAL_CALL_SetDestination(ref target); }

        public bool Warp(Vector3 newPosition) { return INTERNAL_CALL_Warp(ref newPosition); }

        public void Move(Vector3 offset) { INTERNAL_CALL_Move(ref offset); }

        public void Stop() { StopInternal(); }

        public bool Raycast(Vector3 targetPosition, out NavMeshHit hit) { return INTERNAL_CALL_Raycast(ref targetPosition, out hit); }

        public bool CalculatePath(Vector3 targetPosition, NavMeshPath path)
        {
            path.ClearCorners();
            return INTERNAL_CALL_CalculatePathInternal(ref targetPosition, path);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ActivateCurrentOffMeshLink(bool activated);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CompleteOffMeshLink();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Resume();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ResetPath();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SetPath(NavMeshPath path);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void CopyPathTo(NavMeshPath path);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool FindClosestEdge(out NavMeshHit hit);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SamplePathPosition(int areaMask, float maxDistance, out NavMeshHit hit);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetAreaCost(int areaIndex, float areaCost);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetLayerCost(int layer, float cost);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetAreaCost(int areaIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetLayerCost(int layer);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void StopInternal();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Object GetOwnerInternal();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool INTERNAL_CALL_SetDestination(ref Vector3 target);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool INTERNAL_CALL_Warp(ref Vector3 newPosition);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_CALL_Move(ref Vector3 offset);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool INTERNAL_CALL_Raycast(ref Vector3 targetPosition, out NavMeshHit hit);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool INTERNAL_CALL_CalculatePathInternal(ref Vector3 targetPosition, NavMeshPath path);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_destination(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_destination(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_velocity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_velocity(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_nextPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_nextPosition(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_steeringTarget(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_desiredVelocity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_pathEndPosition(out Vector3 value);
    }
}
