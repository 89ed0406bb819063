using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine.AI
{
    // The shape of a build source's geometry.
    public enum NavMeshBuildSourceShape
    {
        Mesh = 0,
        Terrain = 1,
        Box = 2,
        Sphere = 3,
        Capsule = 4,
        ModifierBox = 5,
    }

    // One piece of geometry to build from, in world space: the engine reads the 92 bytes as they lie.
    [StructLayout(LayoutKind.Sequential)]
    public struct NavMeshBuildSource
    {
        Matrix4x4 m_Transform;
        Vector3 m_Size;
        NavMeshBuildSourceShape m_Shape;
        int m_Area;
        int m_InstanceID;
        int m_ComponentID;

        public Matrix4x4 transform { get { return m_Transform; } set { m_Transform = value; } }
        public Vector3 size { get { return m_Size; } set { m_Size = value; } }
        public NavMeshBuildSourceShape shape { get { return m_Shape; } set { m_Shape = value; } }
        public int area { get { return m_Area; } set { m_Area = value; } }
        public Object sourceObject { get { return InternalGetObject(m_InstanceID); } }
        public Component component { get { return InternalGetComponent(m_ComponentID); } }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Component InternalGetComponent(int instanceID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Object InternalGetObject(int instanceID);
    }

    // What the collection does with a transform's subtree (16 bytes, read in place by the engine).
    [StructLayout(LayoutKind.Sequential)]
    public struct NavMeshBuildMarkup
    {
        int m_OverrideArea;
        int m_Area;
        int m_IgnoreFromBuild;
        int m_InstanceID;

        public bool overrideArea { get { return m_OverrideArea != 0; } set { m_OverrideArea = value ? 1 : 0; } }
        public int area { get { return m_Area; } set { m_Area = value; } }
        public bool ignoreFromBuild { get { return m_IgnoreFromBuild != 0; } set { m_IgnoreFromBuild = value ? 1 : 0; } }
        public Transform root
        {
            get { return InternalGetRootGO(m_InstanceID); }
            set { m_InstanceID = value != null ? value.GetInstanceID() : 0; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Transform InternalGetRootGO(int instanceID);
    }

    // Where the collection takes geometry from.
    public enum NavMeshCollectGeometry
    {
        RenderMeshes = 0,
        PhysicsColliders = 1,
    }

    // How navigation is built for one agent type (56 bytes, read in place by the engine).
    [StructLayout(LayoutKind.Sequential)]
    public struct NavMeshBuildSettings
    {
        int m_AgentTypeID;
        float m_AgentRadius;
        float m_AgentHeight;
        float m_AgentSlope;
        float m_AgentClimb;
        float m_LedgeDropHeight;
        float m_MaxJumpAcrossDistance;
        float m_MinRegionArea;
        int m_OverrideVoxelSize;
        float m_VoxelSize;
        int m_OverrideTileSize;
        int m_TileSize;
        int m_AccuratePlacement;
        int m_Debug;

        public int agentTypeID { get { return m_AgentTypeID; } set { m_AgentTypeID = value; } }
        public float agentRadius { get { return m_AgentRadius; } set { m_AgentRadius = value; } }
        public float agentHeight { get { return m_AgentHeight; } set { m_AgentHeight = value; } }
        public float agentSlope { get { return m_AgentSlope; } set { m_AgentSlope = value; } }
        public float agentClimb { get { return m_AgentClimb; } set { m_AgentClimb = value; } }
        public float minRegionArea { get { return m_MinRegionArea; } set { m_MinRegionArea = value; } }
        public bool overrideVoxelSize { get { return m_OverrideVoxelSize != 0; } set { m_OverrideVoxelSize = value ? 1 : 0; } }
        public float voxelSize { get { return m_VoxelSize; } set { m_VoxelSize = value; } }
        public bool overrideTileSize { get { return m_OverrideTileSize != 0; } set { m_OverrideTileSize = value ? 1 : 0; } }
        public int tileSize { get { return m_TileSize; } set { m_TileSize = value; } }

        // The advice about these settings for a build of the box, in order; empty when sound.
        public string[] ValidationReport(Bounds buildBounds)
        {
            return INTERNAL_CALL_InternalValidationReport(ref this, ref buildBounds);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string[] INTERNAL_CALL_InternalValidationReport(ref NavMeshBuildSettings buildSettings, ref Bounds buildBounds);
    }

    // Builds navigation data while the game runs, at once or over later frames. Null data reaches
    // the engine, which logs it: false, or an operation that is over at once.
    public static class NavMeshBuilder
    {
        // The sources inside the world box.
        public static void CollectSources(Bounds includedWorldBounds, int includedLayerMask, NavMeshCollectGeometry geometry, int defaultArea,
                                          List<NavMeshBuildMarkup> markups, List<NavMeshBuildSource> results)
        {
            CollectInto(includedLayerMask, includedWorldBounds, null, true, geometry, defaultArea, markups, results);
        }

        // The sources under a transform (every loaded scene's for null).
        public static void CollectSources(Transform root, int includedLayerMask, NavMeshCollectGeometry geometry, int defaultArea,
                                          List<NavMeshBuildMarkup> markups, List<NavMeshBuildSource> results)
        {
            CollectInto(includedLayerMask, new Bounds(), root, false, geometry, defaultArea, markups, results);
        }

        static void CollectInto(int mask, Bounds bounds, Transform root, bool useBounds, NavMeshCollectGeometry geometry, int defaultArea,
                                List<NavMeshBuildMarkup> markups, List<NavMeshBuildSource> results)
        {
            if (markups == null)
                throw new System.ArgumentNullException("markups");
            if (results == null)
                throw new System.ArgumentNullException("results");
            NavMeshBuildSource[] found = INTERNAL_CALL_CollectSourcesInternal(mask, ref bounds, root, useBounds, (int)geometry, defaultArea, markups.ToArray());
            results.Clear();
            if (found != null)
                results.AddRange(found);
        }

        public static bool UpdateNavMeshData(NavMeshData data, NavMeshBuildSettings buildSettings, List<NavMeshBuildSource> sources, Bounds localBounds)
        {
            if (sources == null)
                throw new System.ArgumentNullException("sources");
            return INTERNAL_CALL_UpdateNavMeshDataListInternal(data, ref buildSettings, sources, ref localBounds);
        }

        public static AsyncOperation UpdateNavMeshDataAsync(NavMeshData data, NavMeshBuildSettings buildSettings, List<NavMeshBuildSource> sources, Bounds localBounds)
        {
            if (sources == null)
                throw new System.ArgumentNullException("sources");
            return INTERNAL_CALL_UpdateNavMeshDataAsyncListInternal(data, ref buildSettings, sources, ref localBounds);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Cancel(NavMeshData data);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern NavMeshBuildSource[] INTERNAL_CALL_CollectSourcesInternal(int includedLayerMask, ref Bounds includedWorldBounds, Transform root,
                                                                                bool useBounds, int geometry, int defaultArea, NavMeshBuildMarkup[] markups);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_UpdateNavMeshDataListInternal(NavMeshData data, ref NavMeshBuildSettings buildSettings, object sources, ref Bounds localBounds);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern AsyncOperation INTERNAL_CALL_UpdateNavMeshDataAsyncListInternal(NavMeshData data, ref NavMeshBuildSettings buildSettings, object sources, ref Bounds localBounds);
    }
}
