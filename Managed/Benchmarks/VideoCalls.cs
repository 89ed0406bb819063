// The video player's calls from scripts, timed against the empty internal call of Calls.cs.
using MorixEngine.Video;

namespace Morix.Benchmarks
{
    public static class VideoCalls
    {
        public static double Times(VideoPlayer player, int count)
        {
            double sum = 0.0;
            for (int i = 0; i < count; ++i)
                sum += player.time;
            return sum;
        }

        public static void PlaybackSpeeds(VideoPlayer player, int count)
        {
            for (int i = 0; i < count; ++i)
                player.playbackSpeed = 1.0f;
        }
    }
}
