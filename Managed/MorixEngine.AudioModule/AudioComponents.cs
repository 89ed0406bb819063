using System;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    public enum AudioVelocityUpdateMode
    {
        Auto = 0,
        Fixed = 1,
        Dynamic = 2
    }

    public enum FFTWindow
    {
        Rectangular = 0,
        Triangle = 1,
        Hamming = 2,
        Hanning = 3,
        Blackman = 4,
        BlackmanHarris = 5
    }

    // The engine's audio components share it.
    public class AudioBehaviour : Behaviour
    {
    }

    // Where the game hears from. Volume and pause are global, not the listener's own.
    public sealed class AudioListener : AudioBehaviour
    {
        public static extern float volume { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool pause { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern AudioVelocityUpdateMode velocityUpdateMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetOutputDataHelper(float[] samples, int channel);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetSpectrumDataHelper(float[] samples, int channel, FFTWindow window);

        // The mix's last output samples of one channel.
        public static void GetOutputData(float[] samples, int channel)
        {
            GetOutputDataHelper(samples, channel);
        }

        // The mix's magnitude spectrum of one channel (a power of two of 64 to 8192 bins).
        public static void GetSpectrumData(float[] samples, int channel, FFTWindow window)
        {
            GetSpectrumDataHelper(samples, channel, window);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] internal extern int GetNumExtensionProperties();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetNumExtensionPropertiesForThisExtension(AudioListener self, ref PropertyName extensionName);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern PropertyName INTERNAL_CALL_ReadExtensionName(AudioListener self, int index, out PropertyName value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern PropertyName INTERNAL_CALL_ReadExtensionPropertyName(AudioListener self, int index, out PropertyName value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern float ReadExtensionPropertyValue(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_ReadExtensionProperty(AudioListener self, ref PropertyName extensionName, ref PropertyName propertyName, ref float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ClearExtensionProperties(AudioListener self, ref PropertyName extensionName);

        internal int GetNumExtensionPropertiesForThisExtension(PropertyName extensionName)
        {
            return INTERNAL_CALL_GetNumExtensionPropertiesForThisExtension(this, ref extensionName);
        }

        internal PropertyName ReadExtensionName(int index)
        {
            PropertyName name;
            return INTERNAL_CALL_ReadExtensionName(this, index, out name);
        }

        internal PropertyName ReadExtensionPropertyName(int index)
        {
            PropertyName name;
            return INTERNAL_CALL_ReadExtensionPropertyName(this, index, out name);
        }

        internal bool ReadExtensionProperty(PropertyName extensionName, PropertyName propertyName, ref float value)
        {
            return INTERNAL_CALL_ReadExtensionProperty(this, ref extensionName, ref propertyName, ref value);
        }

        internal void ClearExtensionProperties(PropertyName extensionName)
        {
            INTERNAL_CALL_ClearExtensionProperties(this, ref extensionName);
        }
    }

    internal sealed class AudioExtensionManager
    {
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern Object GetAudioListener();
    }

    public sealed class AudioLowPassFilter : Behaviour
    {
        public extern float cutoffFrequency { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // A copy each way.
        public extern AnimationCurve customCutoffCurve { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float lowpassResonanceQ { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    public sealed class AudioHighPassFilter : Behaviour
    {
        public extern float cutoffFrequency { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float highpassResonanceQ { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    public sealed class AudioEchoFilter : Behaviour
    {
        // Whole milliseconds.
        public extern float delay { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float decayRatio { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float dryMix { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float wetMix { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    public sealed class AudioDistortionFilter : Behaviour
    {
        public extern float distortionLevel { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    public sealed class AudioChorusFilter : Behaviour
    {
        public extern float dryMix { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float wetMix1 { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float wetMix2 { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float wetMix3 { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float delay { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float rate { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float depth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [Obsolete("feedback is not supported anymore")]
        public extern float feedback { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    public enum AudioReverbPreset
    {
        Off = 0, Generic = 1, PaddedCell = 2, Room = 3, Bathroom = 4, Livingroom = 5, Stoneroom = 6, Auditorium = 7,
        Concerthall = 8, Cave = 9, Arena = 10, Hangar = 11, CarpetedHallway = 12, Hallway = 13, StoneCorridor = 14,
        Alley = 15, Forest = 16, City = 17, Mountains = 18, Quarry = 19, Plain = 20, ParkingLot = 21, SewerPipe = 22,
        Underwater = 23, Drugged = 24, Dizzy = 25, Psychotic = 26, User = 27
    }

    public sealed class AudioReverbFilter : Behaviour
    {
        public extern AudioReverbPreset reverbPreset { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float dryLevel { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float room { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float roomHF { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float decayTime { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float decayHFRatio { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float reflectionsLevel { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float reflectionsDelay { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float reverbLevel { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float reverbDelay { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float diffusion { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float density { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float hfReference { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float roomLF { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float lfReference { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    // A region of reverb around its game object; each field set is checked with the whole zone.
    public sealed class AudioReverbZone : Behaviour
    {
        public extern float minDistance { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float maxDistance { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern AudioReverbPreset reverbPreset { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int room { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int roomHF { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int roomLF { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float decayTime { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float decayHFRatio { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int reflections { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float reflectionsDelay { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int reverb { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float reverbDelay { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float HFReference { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float LFReference { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float diffusion { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float density { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    // The machine's capture devices by name (null or "" is the default device).
    public sealed class Microphone
    {
        // A clip named "Microphone" the device records into, or null.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern AudioClip Start(string deviceName, bool loop, int lengthSec, int frequency);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void End(string deviceName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsRecording(string deviceName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetPosition(string deviceName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void GetDeviceCaps(string deviceName, out int minFreq, out int maxFreq);
        public static extern string[] devices { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}

namespace MorixEngine.Audio
{
    public enum AudioMixerUpdateMode
    {
        Normal = 0,
        UnscaledTime = 1
    }

    public class AudioMixer : Object
    {
        internal AudioMixer() {}

        public extern AudioMixerGroup outputAudioMixerGroup { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern AudioMixerUpdateMode updateMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern AudioMixerSnapshot FindSnapshot(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AudioMixerGroup[] FindMatchingGroups(string subPath);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void TransitionToSnapshots(AudioMixerSnapshot[] snapshots, float[] weights, float timeToReach);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool SetFloat(string name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool ClearFloat(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetFloat(string name, out float value);
    }

    public class AudioMixerSnapshot : Object
    {
        internal AudioMixerSnapshot() {}

        public extern AudioMixer audioMixer { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void TransitionTo(float timeToReach);
    }

    public class AudioMixerGroup : Object
    {
        internal AudioMixerGroup() {}

        public extern AudioMixer audioMixer { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
