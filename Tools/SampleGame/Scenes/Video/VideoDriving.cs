using MorixEngine;

// The video scene's part of the driver: the scene's last frame is held while its script still
// waits for what it checks (A's loop point, the seek and the paused frames, B's loop point),
// however fast the frames go, since the videos run on the wall clock.
public partial class SampleDriver
{
    internal static readonly bool s_VideoJoins = JoinKind(new VideoDriving());

    sealed class VideoDriving : KindDriving
    {
        public override void Loading(SampleDriver driver, int index) { SampleVideo.s_Busy = false; }

        public override bool Holds(SampleDriver driver, int index) { return SampleVideo.s_Busy; }
    }
}
