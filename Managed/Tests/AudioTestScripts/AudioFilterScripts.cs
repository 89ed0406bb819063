// Script filters the native tests run on the mixer thread: one negates each block, one throws
// while told to and otherwise doubles, one writes a sine (a generator a source plays without a
// clip). Each keeps the length and channel count of its last
// block and its call count for the tests to read.
using System;
using MorixEngine;

namespace Morix.AudioTests
{
    public class NegatingFilter : MonoBehaviour
    {
        static int s_Calls;
        static int s_LastLength;
        static int s_LastChannels;

        void OnAudioFilterRead(float[] data, int channels)
        {
            ++s_Calls;
            s_LastLength = data.Length;
            s_LastChannels = channels;
            for (int i = 0; i < data.Length; ++i)
                data[i] = -data[i];
        }

        public static int Calls() { return s_Calls; }
        public static int LastLength() { return s_LastLength; }
        public static int LastChannels() { return s_LastChannels; }
        public static void Clear() { s_Calls = 0; s_LastLength = 0; s_LastChannels = 0; }
    }

    public class ThrowingFilter : MonoBehaviour
    {
        static int s_Calls;
        static int s_Throws;

        void OnAudioFilterRead(float[] data, int channels)
        {
            ++s_Calls;
            for (int i = 0; i < data.Length; ++i)
                data[i] = 2.0f * data[i];
            if (s_Throws > 0)
            {
                --s_Throws;
                throw new InvalidOperationException("filter refused the block");
            }
        }

        public static int Calls() { return s_Calls; }
        public static void ThrowNext(int count) { s_Throws = count; s_Calls = 0; }
    }

    public class EmptyFilter : MonoBehaviour
    {
        void OnAudioFilterRead(float[] data, int channels) {}
    }

    // 0.5 sin(2 pi 1000 n / 48000) in every channel of frame n, counted from its first block.
    public class SineGenerator : MonoBehaviour
    {
        static long s_Frame;

        void OnAudioFilterRead(float[] data, int channels)
        {
            for (int i = 0; i < data.Length / channels; ++i, ++s_Frame)
            {
                float value = (float)(0.5 * Math.Sin(2.0 * Math.PI * 1000.0 * s_Frame / 48000.0));
                for (int c = 0; c < channels; ++c)
                    data[i * channels + c] = value;
            }
        }

        public static void Clear() { s_Frame = 0; }
    }
}
