using System;
using System.Runtime.CompilerServices;
using MorixEngine.Playables;

// The engine writes the playables' handles.
#pragma warning disable 649

namespace MorixEngine.Audio
{
    public struct AudioClipPlayable
    {
        PlayableHandle m_Handle;

        internal AudioClipPlayable(PlayableHandle handle)
        {
            if (handle.IsValid() && !ValidateType(ref handle))
                throw new InvalidCastException("Can't set handle: the playable is not an AudioClipPlayable.");
            m_Handle = handle;
        }

        public static AudioClipPlayable Create(PlayableGraph graph, AudioClip clip, bool looping)
        {
            PlayableHandle handle;
            InternalCreateAudioClipPlayable(ref graph, clip, looping, out handle);
            return new AudioClipPlayable(handle);
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public AudioClip GetClip() { return GetClipInternal(ref m_Handle); }
        public void SetClip(AudioClip value) { SetClipInternal(ref m_Handle, value); }
        public bool GetLooped() { return GetLoopedInternal(ref m_Handle); }
        public void SetLooped(bool value) { SetLoopedInternal(ref m_Handle, value); }
        public bool IsChannelPlaying() { return GetIsChannelPlayingInternal(ref m_Handle); }
        public double GetStartDelay() { return GetStartDelayInternal(ref m_Handle); }
        public void SetStartDelay(double value) { SetStartDelayInternal(ref m_Handle, value); }
        public double GetPauseDelay() { return GetPauseDelayInternal(ref m_Handle); }
        public void SetPauseDelay(double value) { SetPauseDelayInternal(ref m_Handle, value); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern AudioClip GetClipInternal(ref PlayableHandle hdl);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetClipInternal(ref PlayableHandle hdl, AudioClip clip);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetLoopedInternal(ref PlayableHandle hdl);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLoopedInternal(ref PlayableHandle hdl, bool looped);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetIsChannelPlayingInternal(ref PlayableHandle hdl);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern double GetStartDelayInternal(ref PlayableHandle hdl);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartDelayInternal(ref PlayableHandle hdl, double delay);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern double GetPauseDelayInternal(ref PlayableHandle hdl);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetPauseDelayInternal(ref PlayableHandle hdl, double delay);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool InternalCreateAudioClipPlayable(ref PlayableGraph graph, AudioClip clip, bool looping, out PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool ValidateType(ref PlayableHandle hdl);
    }

    public struct AudioMixerPlayable
    {
        PlayableHandle m_Handle;

        internal AudioMixerPlayable(PlayableHandle handle) { m_Handle = handle; }

        public static AudioMixerPlayable Create(PlayableGraph graph, int inputCount = 0, bool normalizeInputVolumes = false)
        {
            PlayableHandle handle;
            CreateAudioMixerPlayableInternal(ref graph, inputCount, normalizeInputVolumes, out handle);
            return new AudioMixerPlayable(handle);
        }

        public PlayableHandle GetHandle() { return m_Handle; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CreateAudioMixerPlayableInternal(ref PlayableGraph graph, int inputCount, bool normalizeInputVolumes, out PlayableHandle handle);
    }

    public struct AudioPlayableOutput
    {
        PlayableOutputHandle m_Handle;

        internal AudioPlayableOutput(PlayableOutputHandle handle) { m_Handle = handle; }

        public static AudioPlayableOutput Create(PlayableGraph graph, string name, AudioSource target)
        {
            PlayableOutputHandle handle;
            if (!AudioPlayableGraphExtensions.InternalCreateAudioOutput(ref graph, name, out handle))
                return new AudioPlayableOutput(PlayableOutputHandle.Null);
            var output = new AudioPlayableOutput(handle);
            output.SetTarget(target);
            return output;
        }

        public PlayableOutputHandle GetHandle() { return m_Handle; }
        public AudioSource GetTarget() { return InternalGetTarget(ref m_Handle); }
        public void SetTarget(AudioSource value) { InternalSetTarget(ref m_Handle, value); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern AudioSource InternalGetTarget(ref PlayableOutputHandle output);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InternalSetTarget(ref PlayableOutputHandle output, AudioSource target);
    }
}

namespace MorixEngine.Playables
{
    internal static class AudioPlayableGraphExtensions
    {
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool InternalCreateAudioOutput(ref PlayableGraph graph, string name, out PlayableOutputHandle handle);
    }
}
