// A script-generated clip's reader whose body does nothing: the block's way to the script and
// back is timed. The clip gets it through its private field until the clip's creation calls exist.
using System.Reflection;
using MorixEngine;

namespace Morix.Benchmarks
{
    public static class EmptyClipReader
    {
        static void OnRead(float[] data) { }

        public static void Attach(AudioClip clip)
        {
            typeof(AudioClip).GetField("m_PCMReaderCallback", BindingFlags.Instance | BindingFlags.NonPublic)
                .SetValue(clip, new AudioClip.PCMReaderCallback(OnRead));
        }
    }
}
