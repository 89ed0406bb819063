namespace MorixEngine
{
    // A scene's link to its baked occlusion data: the data, the scene's static renderers and
    // portals under the scene's GUID. The occlusion module's class; scripts do not reach into it.
    public sealed class OcclusionCullingSettings : LevelGameManager
    {
    }
}
