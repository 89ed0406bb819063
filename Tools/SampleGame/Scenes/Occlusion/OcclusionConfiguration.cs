using MorixEngine;

// What the builder sets on the Occlusion scenes' scripts.
public static partial class SampleGameConfiguration
{
    public static void ConfigureOcclusionDoor(SampleOcclusionDoor door, int closeAtFrame)
    {
        door.closeAtFrame = closeAtFrame;
    }
}
