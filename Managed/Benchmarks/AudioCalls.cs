// The audio module's calls from scripts, timed against the empty internal call of Calls.cs.
using MorixEngine;

namespace Morix.Benchmarks
{
    public static class AudioCalls
    {
        public static float ListenerVolumes(int count)
        {
            float sum = 0f;
            for (int i = 0; i < count; ++i)
            {
                AudioListener.volume = 1.0f;
                sum += AudioListener.volume;
            }
            return sum;
        }

        public static void SourceVolumes(AudioSource source, int count)
        {
            for (int i = 0; i < count; ++i)
                source.volume = 0.5f;
        }
    }
}
