using MorixEngine;

// The navigation scene's part of the driver: its option, -sample-navigation-walk, which sends the
// agent off once the mesh is built, and then the hold of the scene's last frame while the mesh is
// built and the agent walks to the checked frame, at most kMostHeldFrames frames, after which the
// scene fails, naming what did not happen. Without the option the scene plays its frames alone,
// as every scene does, the agent left at its start.
public partial class SampleDriver
{
    internal static readonly bool s_NavigationJoins = JoinKind(new NavigationDriving());

    sealed class NavigationDriving : KindDriving
    {
        const int kMostHeldFrames = 1200;
        int m_Held;

        public override bool ReadOptions(SampleDriver driver, bool refused)
        {
            SampleNavigation.s_Walk = Application.HasARGV("sample-navigation-walk");
            return refused;
        }

        public override void Loading(SampleDriver driver, int index) { m_Held = 0; }

        public override bool Holds(SampleDriver driver, int index)
        {
            if (!SampleNavigation.s_Busy || m_Held >= kMostHeldFrames)
                return false;
            ++m_Held;
            return true;
        }

        public override string FailureAtEnd(SampleDriver driver, int index)
        {
            if (!SampleNavigation.s_Busy)
                return null;
            return "the navigation scene " + SampleNavigation.s_SceneName + " " + SampleNavigation.s_Stage + " within " + kMostHeldFrames + " held frames";
        }
    }
}
