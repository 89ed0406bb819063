// Script filters the native tests run on the mixer thread: one negates each block, one throws
// while told to and otherwise doubles. Each keeps the length and channel count of its last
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
}
