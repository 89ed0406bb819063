using System;
using System.Runtime.CompilerServices;
using MorixEngine.Playables;

[assembly: InternalsVisibleTo("Morix.AudioTestScripts")]

// The engine writes the playables' handles and the clips' callbacks come with the clip
// creation's internal calls.
#pragma warning disable 649

namespace MorixEngine
{
    public enum AudioSpeakerMode
    {
        Raw = 0,
        Mono = 1,
        Stereo = 2,
        Quad = 3,
        Surround = 4,
        Mode5point1 = 5,
        Mode7point1 = 6,
        Prologic = 7
    }

    // The output's configuration: five 32-bit values in this order, as the engine lays it out.
    public struct AudioConfiguration
    {
        public AudioSpeakerMode speakerMode;
        public int dspBufferSize;
        public int sampleRate;
        public int numRealVoices;
        public int numVirtualVoices;
    }

    // The project's audio settings as scripts see them, and the events the engine raises.
    public sealed class AudioSettings
    {
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetConfiguration(out AudioConfiguration value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_Reset(ref AudioConfiguration config);

        // The speaker mode of the output device.
        public static extern AudioSpeakerMode driverCapabilities { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // The project's speaker mode; setting it is deprecated (a reset with it changed).
        public static extern AudioSpeakerMode speakerMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        internal static extern int profilerCaptureFlags { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal static extern bool morixAudioDisabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern double dspTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Setting it is deprecated (a reset with it changed).
        public static extern int outputSampleRate { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetSpatializerPluginName();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetAmbisonicDecoderPluginName();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void GetDSPBufferSize(out int bufferLength, out int numBuffers);
        // Deprecated: a reset with the buffer length changed (the count is ignored).
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetDSPBufferSize(int bufferLength, int numBuffers);

        public static AudioConfiguration GetConfiguration()
        {
            AudioConfiguration configuration;
            INTERNAL_CALL_GetConfiguration(out configuration);
            return configuration;
        }

        // The sound system started again with the configuration; false when it does not run.
        public static bool Reset(AudioConfiguration config)
        {
            return INTERNAL_CALL_Reset(ref config);
        }

        public delegate void AudioConfigurationChangeHandler(bool deviceWasChanged);

        // After the output's configuration changed (a reset, a device change).
        public static event AudioConfigurationChangeHandler OnAudioConfigurationChanged;

        // Once a frame, after the audio manager's update.
        internal static event Action OnAudioManagerUpdate;

        // When a source starts playing.
        internal static event Action<AudioSource> OnAudioSourcePlay;

        internal static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
        {
            if (OnAudioConfigurationChanged != null)
                OnAudioConfigurationChanged(deviceWasChanged);
        }

        internal static void InvokeOnAudioManagerUpdate()
        {
            if (OnAudioManagerUpdate != null)
                OnAudioManagerUpdate();
        }

        internal static void InvokeOnAudioSourcePlay(AudioSource source)
        {
            if (OnAudioSourcePlay != null)
                OnAudioSourcePlay(source);
        }
    }
}
