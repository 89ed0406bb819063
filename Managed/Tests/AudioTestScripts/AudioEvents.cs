// Handlers of the audio module's events whose effects the native tests read: counts of the
// manager's updates and of the sources' plays (with whether the last one came with its source),
// and configuration handlers that re-enter the configuration notice through
// a test internal call.
using System.Runtime.CompilerServices;
using MorixEngine;

namespace Morix.AudioTests
{
    public static class AudioEvents
    {
        static int s_Updates;
        static int s_ConfigurationCalls;
        static int s_Reentries;
        static int s_SourcePlays;
        static bool s_LastPlayHadSource;

        // The native manager's configuration notice, entered again from a handler.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void NotifyConfigurationChangedAgain();

        static void CountUpdate() { ++s_Updates; }

        static void CountSourcePlay(AudioSource source)
        {
            ++s_SourcePlays;
            s_LastPlayHadSource = source != null;
        }

        public static void ListenForSourcePlays()
        {
            AudioSettings.OnAudioSourcePlay -= CountSourcePlay;
            AudioSettings.OnAudioSourcePlay += CountSourcePlay;
            s_SourcePlays = 0;
            s_LastPlayHadSource = false;
        }

        public static int SourcePlays() { return s_SourcePlays; }
        public static bool LastPlayHadSource() { return s_LastPlayHadSource; }

        static void Reenter(bool deviceWasChanged)
        {
            ++s_ConfigurationCalls;
            if (s_Reentries > 0)
            {
                --s_Reentries;
                NotifyConfigurationChangedAgain();
            }
        }

        public static void Listen()
        {
            AudioSettings.OnAudioManagerUpdate -= CountUpdate;
            AudioSettings.OnAudioManagerUpdate += CountUpdate;
            AudioSettings.OnAudioConfigurationChanged -= Reenter;
            AudioSettings.OnAudioConfigurationChanged += Reenter;
            s_Updates = 0;
            s_ConfigurationCalls = 0;
        }

        public static void StopListening()
        {
            AudioSettings.OnAudioManagerUpdate -= CountUpdate;
            AudioSettings.OnAudioConfigurationChanged -= Reenter;
            AudioSettings.OnAudioSourcePlay -= CountSourcePlay;
        }

        // Each handler call enters the notice again, this many times in all.
        public static void SetReentries(int count) { s_Reentries = count; }

        // The output started again from a script with another buffer length: the length the
        // running output then reports, or -1 when the reset failed.
        public static int ResetWithBufferSize(int size)
        {
            AudioConfiguration configuration = AudioSettings.GetConfiguration();
            configuration.dspBufferSize = size;
            if (!AudioSettings.Reset(configuration))
                return -1;
            return AudioSettings.GetConfiguration().dspBufferSize;
        }

        public static int OutputSampleRate() { return AudioSettings.outputSampleRate; }

        public static int Updates() { return s_Updates; }
        public static int ConfigurationCalls() { return s_ConfigurationCalls; }
    }
}
