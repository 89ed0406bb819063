using MorixEngine;

// What the builder sets on the SkinnedRibbon scenes' scripts.
public static partial class SampleGameConfiguration
{
    public static void ConfigureBoneTurner(SampleBoneTurner turner, float degrees, float degreesPerFrame, int turnFrames)
    {
        turner.degrees = degrees;
        turner.degreesPerFrame = degreesPerFrame;
        turner.turnFrames = turnFrames;
    }
}
