using MorixEngine;

// The legacy animation scenes' part of the driver: a scene whose probe saw no state advance by
// its last frame fails.
public partial class SampleDriver
{
    // Per listed scene whether it is an animated scene, whose animation probe must have seen its
    // Animation component advance a state by its last frame, else the checks fail naming it.
    public bool[] sceneAnimationProbes = new bool[0];

    internal static readonly bool s_LegacyAnimationJoins = JoinKind(new LegacyAnimationDriving());

    sealed class LegacyAnimationDriving : KindDriving
    {
        public override string FailureAtEnd(SampleDriver driver, int index)
        {
            if (index >= driver.sceneAnimationProbes.Length || !driver.sceneAnimationProbes[index])
                return null;
            return SampleAnimationProbe.FailureIn(driver.sceneNames[index]);
        }
    }
}
