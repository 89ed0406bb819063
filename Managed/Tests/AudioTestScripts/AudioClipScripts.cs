// The reader and set-position callbacks of a script-generated clip, as a game gives them to
// AudioClip.Create: a 440 Hz sine from a position the set-position callback moves, or a reader
// that throws while told to. The clip gets its delegates through its private fields until the
// clip's creation calls exist.
using System;
using System.Collections.Generic;
using System.Reflection;
using System.Threading;
using MorixEngine;

namespace Morix.AudioTests
{
    public static class SineClipScript
    {
        static int s_Position;
        static int s_Channels = 1;
        static int s_Rate = 48000;
        static int s_Reads;
        static int s_MainThread;
        static bool s_ReadOffMainThread;
        static bool s_Throw;
        static readonly List<int> s_Positions = new List<int>();

        static void OnRead(float[] data)
        {
            ++s_Reads;
            if (Thread.CurrentThread.ManagedThreadId != s_MainThread)
                s_ReadOffMainThread = true;
            if (s_Throw)
            {
                for (int i = 0; i < data.Length; ++i)
                    data[i] = 99.0f;
                throw new InvalidOperationException("reader failed");
            }
            for (int i = 0; i < data.Length; i += s_Channels)
            {
                float value = (float)Math.Sin(2.0 * Math.PI * 440.0 * s_Position / s_Rate);
                for (int c = 0; c < s_Channels && i + c < data.Length; ++c)
                    data[i + c] = value;
                ++s_Position;
            }
        }

        static void OnSetPosition(int position)
        {
            s_Positions.Add(position);
            s_Position = position;
        }

        public static void Attach(AudioClip clip, int channels, int rate)
        {
            s_Position = 0;
            s_Channels = channels;
            s_Rate = rate;
            s_Reads = 0;
            s_Throw = false;
            s_ReadOffMainThread = false;
            s_MainThread = Thread.CurrentThread.ManagedThreadId;
            s_Positions.Clear();
            const BindingFlags flags = BindingFlags.Instance | BindingFlags.NonPublic;
            typeof(AudioClip).GetField("m_PCMReaderCallback", flags).SetValue(clip, new AudioClip.PCMReaderCallback(OnRead));
            typeof(AudioClip).GetField("m_PCMSetPositionCallback", flags).SetValue(clip, new AudioClip.PCMSetPositionCallback(OnSetPosition));
        }

        public static void SetThrowing(bool value) { s_Throw = value; }
        public static int Reads() { return s_Reads; }
        public static int ReadOffMainThread() { return s_ReadOffMainThread ? 1 : 0; }
        public static int PositionCount() { return s_Positions.Count; }
        public static int PositionAt(int index) { return s_Positions[index]; }
    }
}
