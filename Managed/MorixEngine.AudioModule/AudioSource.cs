using System;
using System.Runtime.CompilerServices;
using MorixEngine.Audio;

namespace MorixEngine
{
    public enum AudioRolloffMode
    {
        Logarithmic = 0,
        Linear = 1,
        Custom = 2
    }

    public enum AudioSourceCurveType
    {
        CustomRolloff = 0,
        SpatialBlend = 1,
        ReverbZoneMix = 2,
        Spread = 3
    }

    public enum AudioDataLoadState
    {
        Unloaded = 0,
        Loading = 1,
        Loaded = 2,
        Failed = 3
    }

    public enum AudioClipLoadType
    {
        DecompressOnLoad = 0,
        CompressedInMemory = 1,
        Streaming = 2
    }

    // A game object's sound source.
    public sealed class AudioSource : AudioBehaviour
    {
        public extern float volume { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // Infinite and NaN values are refused with a warning.
        public extern float pitch { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float time { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int timeSamples { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern AudioClip clip { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern AudioMixerGroup outputAudioMixerGroup { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isVirtual { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool loop { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool ignoreListenerVolume { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool playOnAwake { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool ignoreListenerPause { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern AudioVelocityUpdateMode velocityUpdateMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float panStereo { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float spatialBlend { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        internal extern bool spatializeInternal { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public bool spatialize { get { return spatializeInternal; } set { spatializeInternal = value; } }
        public extern bool spatializePostEffects { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float reverbZoneMix { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool bypassEffects { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool bypassListenerEffects { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool bypassReverbZones { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float dopplerLevel { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float spread { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int priority { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool mute { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float minDistance { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float maxDistance { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern AudioRolloffMode rolloffMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [Obsolete("minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.", true)]
        public extern float minVolume { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [Obsolete("maxVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.", true)]
        public extern float maxVolume { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [Obsolete("rolloffFactor is not supported anymore. Use min-, maxDistance and rolloffMode instead.", true)]
        public extern float rolloffFactor { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // A delay in samples at 44100 Hz (deprecated: PlayDelayed).
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Play(ulong delay);
        public void Play() { Play(0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void PlayDelayed(float delay);
        // At a time of the DSP clock (AudioSettings.dspTime).
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void PlayScheduled(double time);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetScheduledStartTime(double time);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetScheduledEndTime(double time);
        // The source's channel and its one-shots.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Stop();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Pause(AudioSource self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_UnPause(AudioSource self);
        public void Pause() { INTERNAL_CALL_Pause(this); }
        public void UnPause() { INTERNAL_CALL_UnPause(this); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void PlayOneShotHelper(AudioSource source, AudioClip clip, float volumeScale);
        public void PlayOneShot(AudioClip clip) { PlayOneShotHelper(this, clip, 1.0f); }
        public void PlayOneShot(AudioClip clip, float volumeScale) { PlayOneShotHelper(this, clip, volumeScale); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCustomCurve(AudioSourceCurveType type, AnimationCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)] extern AnimationCurve GetCustomCurve(AudioSourceCurveType type);
        public void SetCustomCurve(int type, AnimationCurve curve) { SetCustomCurve((AudioSourceCurveType)type, curve); }
        public AnimationCurve GetCustomCurve(int type) { return GetCustomCurve((AudioSourceCurveType)type); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetOutputDataHelper(AudioSource source, float[] samples, int channel);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetSpectrumDataHelper(AudioSource source, float[] samples, int channel, FFTWindow window);
        public void GetOutputData(float[] samples, int channel) { GetOutputDataHelper(this, samples, channel); }
        public void GetSpectrumData(float[] samples, int channel, FFTWindow window) { GetSpectrumDataHelper(this, samples, channel, window); }

        [MethodImpl(MethodImplOptions.InternalCall)] internal extern int GetNumExtensionProperties();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetNumExtensionPropertiesForThisExtension(AudioSource self, ref PropertyName extensionName);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern PropertyName INTERNAL_CALL_ReadExtensionName(AudioSource self, int index, out PropertyName value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern PropertyName INTERNAL_CALL_ReadExtensionPropertyName(AudioSource self, int index, out PropertyName value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern float ReadExtensionPropertyValue(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_ReadExtensionProperty(AudioSource self, ref PropertyName extensionName, ref PropertyName propertyName, ref float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ClearExtensionProperties(AudioSource self, ref PropertyName extensionName);

        internal int GetNumExtensionPropertiesForThisExtension(PropertyName extensionName) { return INTERNAL_CALL_GetNumExtensionPropertiesForThisExtension(this, ref extensionName); }
        internal PropertyName ReadExtensionName(int index) { PropertyName name; return INTERNAL_CALL_ReadExtensionName(this, index, out name); }
        internal PropertyName ReadExtensionPropertyName(int index) { PropertyName name; return INTERNAL_CALL_ReadExtensionPropertyName(this, index, out name); }
        internal bool ReadExtensionProperty(PropertyName extensionName, PropertyName propertyName, ref float value) { return INTERNAL_CALL_ReadExtensionProperty(this, ref extensionName, ref propertyName, ref value); }
        internal void ClearExtensionProperties(PropertyName extensionName) { INTERNAL_CALL_ClearExtensionProperties(this, ref extensionName); }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool SetSpatializerFloat(int index, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetSpatializerFloat(int index, out float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool SetAmbisonicDecoderFloat(int index, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetAmbisonicDecoderFloat(int index, out float value);
    }

    // An audio asset, or a clip a script made and fills.
    public sealed class AudioClip : Object
    {
        public delegate void PCMReaderCallback(float[] data);
        public delegate void PCMSetPositionCallback(int position);

        PCMReaderCallback m_PCMReaderCallback;
        PCMSetPositionCallback m_PCMSetPositionCallback;

        AudioClip() {}

        public extern float length { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int samples { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int channels { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int frequency { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isReadyToPlay { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern AudioClipLoadType loadType { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool preloadAudioData { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool ambisonic { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern AudioDataLoadState loadState { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool loadInBackground { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool LoadAudioData();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool UnloadAudioData();
        // Whole frames of the clip's channels from the offset, as many as the array holds.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetData(float[] data, int offsetSamples);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool SetData(float[] data, int offsetSamples);

        [MethodImpl(MethodImplOptions.InternalCall)] static extern AudioClip Construct_Internal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init_Internal(string name, int lengthSamples, int channels, int frequency, bool stream);

        public static AudioClip Create(string name, int lengthSamples, int channels, int frequency, bool stream)
        {
            return Create(name, lengthSamples, channels, frequency, stream, null, null);
        }

        public static AudioClip Create(string name, int lengthSamples, int channels, int frequency, bool stream, PCMReaderCallback pcmreadercallback)
        {
            return Create(name, lengthSamples, channels, frequency, stream, pcmreadercallback, null);
        }

        public static AudioClip Create(string name, int lengthSamples, int channels, int frequency, bool stream, PCMReaderCallback pcmreadercallback,
                                       PCMSetPositionCallback pcmsetpositioncallback)
        {
            if (name == null)
                throw new NullReferenceException();
            if (lengthSamples <= 0)
                throw new ArgumentException("Length of created clip must be larger than 0");
            if (channels <= 0)
                throw new ArgumentException("Number of channels in created clip must be greater than 0");
            if (frequency <= 0)
                throw new ArgumentException("Frequency in created clip must be greater than 0");
            AudioClip clip = Construct_Internal();
            clip.m_PCMReaderCallback = pcmreadercallback;
            clip.m_PCMSetPositionCallback = pcmsetpositioncallback;
            clip.Init_Internal(name, lengthSamples, channels, frequency, stream);
            return clip;
        }

        void InvokePCMReaderCallback_Internal(float[] data)
        {
            if (m_PCMReaderCallback != null)
                m_PCMReaderCallback(data);
        }

        void InvokePCMSetPositionCallback_Internal(int position)
        {
            if (m_PCMSetPositionCallback != null)
                m_PCMSetPositionCallback(position);
        }
    }

    // Captures the final mix frame by frame instead of playing it.
    public static class AudioRenderer
    {
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Internal_AudioRenderer_Start();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Internal_AudioRenderer_Stop();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern uint Internal_AudioRenderer_GetSampleCountForCaptureFrame();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Internal_AudioRenderer_AddMixerGroupSink(AudioMixerGroup mixerGroup, IntPtr buffer, int length, bool excludeFromMix);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Internal_AudioRenderer_Render(IntPtr buffer, int length);

        public static bool Start() { return Internal_AudioRenderer_Start(); }
        public static bool Stop() { return Internal_AudioRenderer_Stop(); }
        // Sample frames the frame owes (whole blocks).
        public static int GetSampleCountForCaptureFrame() { return (int)Internal_AudioRenderer_GetSampleCountForCaptureFrame(); }

        // The buffer stays pinned until the next render: the group writes into it while mixing.
        static System.Runtime.InteropServices.GCHandle[] s_Pinned = new System.Runtime.InteropServices.GCHandle[0];

        public static bool AddMixerGroupSink(AudioMixerGroup mixerGroup, float[] buffer, bool excludeFromMix)
        {
            var pinned = System.Runtime.InteropServices.GCHandle.Alloc(buffer, System.Runtime.InteropServices.GCHandleType.Pinned);
            var list = new System.Runtime.InteropServices.GCHandle[s_Pinned.Length + 1];
            Array.Copy(s_Pinned, list, s_Pinned.Length);
            list[s_Pinned.Length] = pinned;
            s_Pinned = list;
            return Internal_AudioRenderer_AddMixerGroupSink(mixerGroup, pinned.AddrOfPinnedObject(), buffer.Length, excludeFromMix);
        }

        public static bool Render(float[] buffer)
        {
            var pinned = System.Runtime.InteropServices.GCHandle.Alloc(buffer, System.Runtime.InteropServices.GCHandleType.Pinned);
            try
            {
                return Internal_AudioRenderer_Render(pinned.AddrOfPinnedObject(), buffer.Length);
            }
            finally
            {
                pinned.Free();
                foreach (var sink in s_Pinned)
                    sink.Free();
                s_Pinned = new System.Runtime.InteropServices.GCHandle[0];
            }
        }
    }
}
