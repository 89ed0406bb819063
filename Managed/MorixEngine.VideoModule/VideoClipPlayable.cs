using System;
using System.Runtime.CompilerServices;
using MorixEngine.Playables;
using MorixEngine.Video;

// The engine writes the playable's handle.
#pragma warning disable 649

namespace MorixEngine.Experimental.Video
{
    // The playable that plays a video clip into a render texture inside a playable graph, with a
    // start delay, a pause delay and looping.
    public struct VideoClipPlayable
    {
        private PlayableHandle m_Handle;

        internal VideoClipPlayable(PlayableHandle handle)
        {
            if (handle.IsValid() && !ValidateType(ref handle))
                throw new InvalidCastException("Can't set handle: the playable is not a VideoClipPlayable.");
            m_Handle = handle;
        }

        public static VideoClipPlayable Create(PlayableGraph graph, VideoClip clip, bool looping)
        {
            PlayableHandle handle;
            InternalCreateVideoClipPlayable(ref graph, clip, looping, out handle);
            return new VideoClipPlayable(handle);
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public static implicit operator Playable(VideoClipPlayable playable) { return new Playable(playable.GetHandle()); }
        // A playable of another kind throws InvalidCastException.
        public static explicit operator VideoClipPlayable(Playable playable) { return new VideoClipPlayable(playable.GetHandle()); }
        public VideoClip GetClip() { return GetClipInternal(ref m_Handle); }
        public void SetClip(VideoClip value) { SetClipInternal(ref m_Handle, value); }
        public bool GetLooped() { return GetLoopedInternal(ref m_Handle); }
        public void SetLooped(bool value) { SetLoopedInternal(ref m_Handle, value); }
        public bool IsPlaying() { return GetIsPlayingInternal(ref m_Handle); }
        public double GetStartDelay() { return GetStartDelayInternal(ref m_Handle); }
        public void SetStartDelay(double value) { SetStartDelayInternal(ref m_Handle, value); }
        public double GetPauseDelay() { return GetPauseDelayInternal(ref m_Handle); }
        public void SetPauseDelay(double value) { SetPauseDelayInternal(ref m_Handle, value); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern VideoClip GetClipInternal(ref PlayableHandle hdl);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetClipInternal(ref PlayableHandle hdl, VideoClip clip);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetLoopedInternal(ref PlayableHandle hdl);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLoopedInternal(ref PlayableHandle hdl, bool looped);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetIsPlayingInternal(ref PlayableHandle hdl);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern double GetStartDelayInternal(ref PlayableHandle hdl);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartDelayInternal(ref PlayableHandle hdl, double delay);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern double GetPauseDelayInternal(ref PlayableHandle hdl);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetPauseDelayInternal(ref PlayableHandle hdl, double delay);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool InternalCreateVideoClipPlayable(ref PlayableGraph graph, VideoClip clip, bool looping, out PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool ValidateType(ref PlayableHandle hdl);
    }
}
