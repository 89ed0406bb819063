using System.Collections.Generic;
using System.Runtime.InteropServices;
using MorixEngine;
using MorixEngine.AI;

// Rebuilds navigation data from a script: a 16 m floor (top at y 0.1) cut into 8 m tiles.
public static class NavMeshBuilderScripts
{
    static AsyncOperation s_Operation;
    static int s_Completions;

    static NavMeshBuildSettings Settings()
    {
        NavMeshBuildSettings settings = new NavMeshBuildSettings();
        settings.agentRadius = 0.5f;
        settings.agentHeight = 2.0f;
        settings.agentSlope = 45.0f;
        settings.agentClimb = 0.4f;
        settings.minRegionArea = 2.0f;
        settings.overrideVoxelSize = true;
        settings.voxelSize = 0.25f;
        settings.overrideTileSize = true;
        settings.tileSize = 32;
        return settings;
    }

    static List<NavMeshBuildSource> Floor()
    {
        NavMeshBuildSource floor = new NavMeshBuildSource();
        Matrix4x4 place = Matrix4x4.identity;
        place.m03 = 8;
        place.m23 = 8;
        floor.transform = place;
        floor.size = new Vector3(16, 0.2f, 16);
        floor.shape = NavMeshBuildSourceShape.Box;
        List<NavMeshBuildSource> sources = new List<NavMeshBuildSource>();
        sources.Add(floor);
        return sources;
    }

    static Bounds Box() { return new Bounds(new Vector3(8, 1, 8), new Vector3(16, 4, 16)); }

    public static string SyncBuild(NavMeshData data)
    {
        return NavMeshBuilder.UpdateNavMeshData(data, Settings(), Floor(), Box()) ? "built" : "refused";
    }

    public static string SyncBuildWithoutData() { return SyncBuild(null); }
    public static string AsyncBuildWithoutData() { return AsyncBuild(null); }

    public static string AsyncBuild(NavMeshData data)
    {
        s_Completions = 0;
        s_Operation = NavMeshBuilder.UpdateNavMeshDataAsync(data, Settings(), Floor(), Box());
        if (s_Operation == null)
            return "no operation";
        s_Operation.completed += delegate(AsyncOperation done) { s_Completions += done == s_Operation ? 1 : 100; };
        return s_Operation.isDone ? "done at once" : "started";
    }

    public static string Cancel(NavMeshData data)
    {
        NavMeshBuilder.Cancel(data);
        return "cancelled";
    }

    // "done completions progress" of the last asynchronous build.
    public static string AsyncState()
    {
        return (s_Operation.isDone ? "done " : "running ") + s_Completions + " " + s_Operation.progress.ToString("0.0");
    }

    // The sizes of both records, then the offsets of the source's fields after its matrix and of
    // the settings' tile fields.
    public static string Layouts()
    {
        System.Type source = typeof(NavMeshBuildSource);
        System.Type settings = typeof(NavMeshBuildSettings);
        return Marshal.SizeOf(source) + " " + Marshal.SizeOf(settings) + " " + Marshal.OffsetOf(source, "m_Size") + " " +
               Marshal.OffsetOf(source, "m_Shape") + " " + Marshal.OffsetOf(source, "m_Area") + " " + Marshal.OffsetOf(source, "m_InstanceID") +
               " " + Marshal.OffsetOf(source, "m_ComponentID") + " " + Marshal.OffsetOf(settings, "m_VoxelSize") + " " +
               Marshal.OffsetOf(settings, "m_TileSize") + " " + Marshal.OffsetOf(settings, "m_Debug");
    }

    public static string Forget()
    {
        s_Operation = null;
        return "forgotten";
    }
}
