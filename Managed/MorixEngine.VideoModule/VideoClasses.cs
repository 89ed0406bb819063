using MorixEngine;

namespace MorixEngine.Video
{
    // The imported video asset; its description comes to scripts with the module's internal calls.
    public sealed class VideoClip : Object
    {
        private VideoClip() {}
    }

    // The component that plays a video; its control comes with the module's internal calls.
    public sealed class VideoPlayer : Behaviour
    {
    }
}
