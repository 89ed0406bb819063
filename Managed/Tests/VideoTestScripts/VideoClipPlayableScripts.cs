using System;
using System.Text;
using MorixEngine;
using MorixEngine.Experimental.Video;
using MorixEngine.Playables;
using MorixEngine.Video;

namespace Morix.VideoTests
{
    // Scripts that drive a video clip playable through its internal calls; each returns a text the
    // native test compares with values worked out by hand.
    public static class VideoClipPlayableScripts
    {
        // Every property set and read back on a playable made from C#, then the type checks: the
        // playable's own handle converts, another playable's throws, a destroyed one's calls throw.
        public static string RoundTrips(VideoClip clip)
        {
            StringBuilder text = new StringBuilder();
            PlayableGraph graph = PlayableGraph.Create();
            try
            {
                VideoClipPlayable playable = VideoClipPlayable.Create(graph, clip, true);
                text.Append(playable.GetHandle().IsValid()).Append(' ');
                text.Append(playable.GetClip() == clip).Append(' ').Append(playable.GetLooped()).Append(' ');
                playable.SetLooped(false);
                text.Append(playable.GetLooped()).Append(' ');
                playable.SetStartDelay(1.25);
                playable.SetPauseDelay(-0.5);
                text.Append(playable.GetStartDelay()).Append(' ').Append(playable.GetPauseDelay()).Append(' ');
                text.Append(playable.IsPlaying()).Append(' ');
                playable.SetClip(null);
                text.Append(playable.GetClip() == null).Append(" | ");

                Playable plain = playable;
                VideoClipPlayable back = (VideoClipPlayable)plain;
                text.Append(back.GetHandle() == playable.GetHandle()).Append(' ');
                try
                {
                    VideoClipPlayable wrong = (VideoClipPlayable)Playable.Create(graph);
                    text.Append("converted ").Append(wrong.GetHandle().IsValid());
                }
                catch (InvalidCastException)
                {
                    text.Append("InvalidCastException");
                }
                text.Append(" | ");
                graph.DestroyPlayable(playable.GetHandle());
                try
                {
                    text.Append(playable.GetLooped());
                }
                catch (Exception e)
                {
                    text.Append(e.GetType().Name);
                }
            }
            finally
            {
                graph.Destroy();
            }
            return text.ToString();
        }
    }
}
