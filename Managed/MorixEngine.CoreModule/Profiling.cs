using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace MorixEngine.Profiling
{
    // The scripting profiler: the player does not run it, so it reports itself unsupported and
    // its samplers and recorders are empty.
    public static class Profiler
    {
        public static extern bool supported { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static extern string logFile
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool enableBinaryLog
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern int maxNumberOfSamplesPerFrame
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern uint usedHeapSize { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern long usedHeapSizeLong { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void AddFramesFromFile(string file);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void BeginThreadProfiling(string threadGroupName, string threadName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EndThreadProfiling();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void BeginSample(string name, Object targetObject);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void BeginSampleOnly(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EndSample();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern long GetRuntimeMemorySizeLong(Object o);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern long GetMonoHeapSizeLong();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern long GetMonoUsedSizeLong();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool SetTempAllocatorRequestedSize(uint size);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern uint GetTempAllocatorSize();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern long GetTotalAllocatedMemoryLong();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern long GetTotalUnusedReservedMemoryLong();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern long GetTotalReservedMemoryLong();
    }

    public class Sampler
    {
        internal IntPtr m_Ptr;

        public extern string name { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // The sampler of a profiler marker by its name, the names of all markers (their count
        // answered), and the recorder of this sampler; the player runs no profiler, so none exist.
        public static Sampler Get(string name) { return GetSamplerInternal(name); }
        public static int GetNames(List<string> names) { return GetSamplerNamesInternal(names); }
        public Recorder GetRecorder() { return GetRecorderInternal(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern Recorder GetRecorderInternal();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Sampler GetSamplerInternal(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetSamplerNamesInternal(List<string> names);
    }

    public sealed class CustomSampler : Sampler
    {
        public static CustomSampler Create(string name) { return CreateInternal(name); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern CustomSampler CreateInternal(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Begin();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void BeginWithObject(Object targetObject);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void End();
    }

    public sealed class Recorder
    {
        internal IntPtr m_Ptr;

        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern long elapsedNanoseconds { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int sampleBlockCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void DisposeNative();
    }
}

namespace MorixEngine
{
    // The connection to the editor's player connection: none in the player.
    internal sealed class PlayerConnectionInternal
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool IsConnected();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Initialize();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void RegisterInternal(string messageId);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void UnregisterInternal(string messageId);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SendMessage(string messageId, byte[] data, int playerId);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void PollInternal();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void DisconnectAll();
    }
}

namespace MorixEngine.Diagnostics
{
    // Files sent to the editor over the player connection: the player has none, so nothing is sent.
    public static class PlayerConnection
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SendFile(string remoteFilePath, byte[] data);
    }
}
