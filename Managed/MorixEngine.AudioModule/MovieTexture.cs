using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // A texture that plays an Ogg Theora movie; its sound plays through audioClip on an
    // AudioSource. Made by the engine (from an asset or a download), never by scripts.
    public sealed class MovieTexture : Texture
    {
        internal MovieTexture() {}

        public void Play() { INTERNAL_CALL_Play(this); }
        public void Stop() { INTERNAL_CALL_Stop(this); }
        public void Pause() { INTERNAL_CALL_Pause(this); }

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Play(MovieTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Stop(MovieTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Pause(MovieTexture self);

        public extern AudioClip audioClip { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool loop { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isReadyToPlay { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float duration { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
