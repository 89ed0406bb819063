using MorixEngine;

// What the builder sets on the Animator scenes' scripts.
public static partial class SampleGameConfiguration
{
    // The Animator parameter the driver sets when the next listed scene loads and its value (""
    // for a scene without an Animator; see SampleDriver.sceneAnimatorParameters), one call per
    // scene after its ConfigureScene.
    public static void ConfigureSceneAnimator(SampleDriver driver, string parameter, float value)
    {
        driver.sceneAnimatorParameters = Appended(driver.sceneAnimatorParameters, parameter);
        driver.sceneAnimatorValues = Appended(driver.sceneAnimatorValues, value);
    }
}
