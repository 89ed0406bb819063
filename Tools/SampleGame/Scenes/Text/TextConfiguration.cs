using MorixEngine;

// What the builder sets on the Text scenes' scripts.
public static partial class SampleGameConfiguration
{
    public static void ConfigureTextProbe(SampleTextProbe probe, int frames)
    {
        probe.frames = frames;
    }
}
