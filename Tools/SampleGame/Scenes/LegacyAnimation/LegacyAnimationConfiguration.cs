using MorixEngine;

// What the builder sets on the LegacyAnimation scenes' scripts.
public static partial class SampleGameConfiguration
{
    // Whether the next listed scene's animation probe must see a state advance, one call per
    // scene after its ConfigureScene.
    public static void ConfigureSceneAnimationProbe(SampleDriver driver, bool probed)
    {
        driver.sceneAnimationProbes = Appended(driver.sceneAnimationProbes, probed);
    }

    // The legacy animation scene's marker script: the field's start, the scene's name, the states
    // it logs (names separated by spaces) and the cross-fade it asks for.
    public static void ConfigureAnimationProbe(SampleAnimationProbe probe, float lift, string sceneName, string stateNames, string crossFadeClip,
                                               int crossFadeFrame, float crossFadeLength)
    {
        probe.lift = lift;
        probe.sceneName = sceneName;
        probe.stateNames = stateNames.Split(' ');
        probe.crossFadeClip = crossFadeClip;
        probe.crossFadeFrame = crossFadeFrame;
        probe.crossFadeLength = crossFadeLength;
    }
}
