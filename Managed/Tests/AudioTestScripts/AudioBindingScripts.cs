// Scripts of the audio internal-call tests: each drives the audio classes as a game does and
// answers what it saw as text ("exception <type> [<message>]" for a throw).
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Text;
using MorixEngine;
using MorixEngine.Audio;
using Object = MorixEngine.Object;

namespace Morix.AudioTests
{
    public static class AudioBindingScripts
    {
        static string Text(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        static string Try(Func<string> action)
        {
            try
            {
                return action();
            }
            catch (Exception e)
            {
                return "exception " + e.GetType().FullName + " [" + e.Message + "]";
            }
        }

        static string Try(Action action)
        {
            return Try(() => { action(); return "ok"; });
        }

        // A movie texture driven as a game does, each answer on a line.
        public static string MovieTextureReport(MovieTexture movie)
        {
            var text = new StringBuilder();
            text.Append("playing ").Append(movie.isPlaying).Append('\n');
            movie.loop = true;
            text.Append("loop ").Append(movie.loop).Append('\n');
            movie.Play();
            text.Append("play ").Append(movie.isPlaying).Append('\n');
            movie.Pause();
            text.Append("pause ").Append(movie.isPlaying).Append('\n');
            movie.Play();
            movie.Stop();
            text.Append("stop ").Append(movie.isPlaying).Append('\n');
            text.Append("ready ").Append(movie.isReadyToPlay).Append('\n');
            text.Append("duration ").Append(Text(movie.duration)).Append('\n');
            AudioClip clip = movie.audioClip;
            text.Append("clip ").Append(ReferenceEquals(clip, null) ? "none" : clip.name);
            return text.ToString();
        }

        // Each call on a movie texture whose native object is gone.
        public static string GoneMovieTextureCalls(MovieTexture movie)
        {
            return Try(() => movie.Play()) + "\n" + Try(() => movie.isPlaying.ToString()) + "\n" + Try(() => Text(movie.duration));
        }

        // Every internal call the audio module's assembly declares, one "Namespace.Class::name" a line.
        public static string DeclaredInternalCalls()
        {
            var names = new List<string>();
            const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static | BindingFlags.Instance | BindingFlags.DeclaredOnly;
            foreach (Type type in typeof(AudioSettings).Assembly.GetTypes())
                foreach (MethodInfo method in type.GetMethods(all))
                    if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                        names.Add(type.FullName + "::" + method.Name);
            names.Sort(StringComparer.Ordinal);
            return string.Join("\n", names.ToArray());
        }

        public static string FilterRoundTrips(AudioEchoFilter echo, AudioReverbZone zone, AudioReverbFilter reverb, AudioChorusFilter chorus,
                                              AudioLowPassFilter lowPass, AudioHighPassFilter highPass, AudioDistortionFilter distortion)
        {
            var text = new StringBuilder();
            echo.delay = 10.9f;
            echo.wetMix = 0.25f;
            text.Append("echo.delay=" + Text(echo.delay) + ";echo.wetMix=" + Text(echo.wetMix));
            zone.room = 500;
            text.Append(";zone.room=" + zone.room);
            zone.decayTime = 100.0f;
            text.Append(";zone.decayTime=" + Text(zone.decayTime));
            zone.minDistance = 3.0f;
            text.Append(";zone.minDistance=" + Text(zone.minDistance));
            reverb.room = -1234.0f;
            text.Append(";reverb.room=" + Text(reverb.room));
            reverb.reverbPreset = (AudioReverbPreset)8;
            text.Append(";reverb.preset=" + (int)reverb.reverbPreset + ";reverb.room=" + Text(reverb.room));
            chorus.depth = 0.5f;
#pragma warning disable 618
            chorus.feedback = 3.0f;
            text.Append(";chorus.depth=" + Text(chorus.depth) + ";chorus.feedback=" + Text(chorus.feedback));
#pragma warning restore 618
            lowPass.cutoffFrequency = 1234.0f;
            text.Append(";lowPass.cutoff=" + Text(lowPass.cutoffFrequency));
            AnimationCurve curve = lowPass.customCutoffCurve;
            text.Append(";lowPass.curveKeys=" + curve.length);
            lowPass.customCutoffCurve = new AnimationCurve(new Keyframe(0f, 0.25f), new Keyframe(1f, 0.75f));
            text.Append(";lowPass.curveKeys=" + lowPass.customCutoffCurve.length);
            lowPass.customCutoffCurve = new AnimationCurve();
            text.Append(";empty=" + lowPass.customCutoffCurve.length);
            lowPass.customCutoffCurve = null;
            highPass.highpassResonanceQ = 2.5f;
            distortion.distortionLevel = 0.75f;
            text.Append(";highPass.q=" + Text(highPass.highpassResonanceQ) + ";distortion=" + Text(distortion.distortionLevel));
            return text.ToString();
        }

        // Accessors of destroyed components: each throws, the chorus's feedback does not, an empty
        // curve logs instead.
        public static string DestroyedAccessors(AudioEchoFilter echo, AudioChorusFilter chorus, AudioReverbZone zone, AudioListener listener,
                                                AudioLowPassFilter lowPass)
        {
            var results = new List<string>();
            results.Add(Try(() => Text(echo.delay)));
            results.Add(Try(() => { echo.wetMix = 1.0f; }));
#pragma warning disable 618
            results.Add(Try(() => Text(chorus.feedback)));
            results.Add(Try(() => { chorus.feedback = 1.0f; }));
#pragma warning restore 618
            results.Add(Try(() => Text(chorus.dryMix)));
            results.Add(Try(() => { zone.room = 1; }));
            results.Add(Try(() => listener.velocityUpdateMode.ToString()));
            results.Add(Try(() => listener.GetNumExtensionProperties().ToString()));
            results.Add(Try(() => { lowPass.customCutoffCurve = new AnimationCurve(); }));
            results.Add(Try(() => { lowPass.customCutoffCurve = new AnimationCurve(new Keyframe(0f, 1f)); }));
            return string.Join(";", results.ToArray());
        }

        public static string OutputData(int channel)
        {
            var samples = new float[4] { 7f, 7f, 7f, 7f };
            string result = Try(() => AudioListener.GetOutputData(samples, channel));
            return result + " " + Text(samples[0]);
        }

        public static string SpectrumData(int channel)
        {
            var samples = new float[64];
            samples[0] = 7f;
            string result = Try(() => AudioListener.GetSpectrumData(samples, channel, FFTWindow.Hanning));
            return result + " " + Text(samples[0]);
        }

        public static string Settings()
        {
            int length = -1, count = -1;
            AudioSettings.GetDSPBufferSize(out length, out count);
            return "driver=" + (int)AudioSettings.driverCapabilities + ";speakerMode=" + (int)AudioSettings.speakerMode + ";flags=" +
                   AudioSettings.profilerCaptureFlags + ";rate=" + AudioSettings.outputSampleRate + ";buffer=" + length + "x" + count +
                   ";disabled=" + (AudioSettings.morixAudioDisabled ? 1 : 0) + ";spatializer=[" + AudioSettings.GetSpatializerPluginName() + "]";
        }

        public static void SetSpeakerMode(int mode) { AudioSettings.speakerMode = (AudioSpeakerMode)mode; }
        public static void SetOutputSampleRate(int rate) { AudioSettings.outputSampleRate = rate; }
        public static void SetDSPBufferSize(int length, int count) { AudioSettings.SetDSPBufferSize(length, count); }

        public static string Listener(AudioListener listener)
        {
            AudioListener.volume = 0.5f;
            AudioListener.pause = true;
            bool paused = AudioListener.pause;
            AudioListener.pause = false;
            listener.velocityUpdateMode = (AudioVelocityUpdateMode)77;
            Object active = AudioExtensionManager.GetAudioListener();
            return "volume=" + Text(AudioListener.volume) + ";paused=" + (paused ? 1 : 0) + ";after=" + (AudioListener.pause ? 1 : 0) +
                   ";mode=" + (int)listener.velocityUpdateMode + ";active=" + (active == listener ? "this" : active == null ? "null" : "other");
        }

        static PropertyName Id(int id)
        {
            var name = new PropertyName();
            name.id = id;
            return name;
        }

        // The listener's extension properties as "extension:property=value,..." after clearing one extension.
        public static string ClearExtension(AudioListener listener, int extension)
        {
            float value = -1f;
            bool found = listener.ReadExtensionProperty(Id(2), Id(21), ref value);
            string before = "count=" + listener.GetNumExtensionPropertiesForThisExtension(Id(extension)) + ";found=" + (found ? 1 : 0) + ":" + Text(value);
            float untouched = -1f;
            bool missing = listener.ReadExtensionProperty(Id(9), Id(9), ref untouched);
            before += ";missing=" + (missing ? 1 : 0) + ":" + Text(untouched);
            listener.ClearExtensionProperties(Id(extension));
            var entries = new List<string>();
            for (int i = 0; i < listener.GetNumExtensionProperties(); ++i)
                entries.Add(listener.ReadExtensionName(i).id + ":" + listener.ReadExtensionPropertyName(i).id + "=" +
                            Text(listener.ReadExtensionPropertyValue(i)));
            return before + ";" + string.Join(",", entries.ToArray()) + ";outside=" + listener.ReadExtensionName(99).id + "/" +
                   Text(listener.ReadExtensionPropertyValue(-1));
        }

        public static string Devices()
        {
            string[] devices = Microphone.devices;
            return devices == null ? "null" : string.Join("|", devices);
        }

        public static AudioClip StartMicrophone(string device, bool loop, int seconds, int frequency)
        {
            return Microphone.Start(device, loop, seconds, frequency);
        }

        public static string MicrophoneState(string device)
        {
            int low = -5, high = -5;
            Microphone.GetDeviceCaps(device, out low, out high);
            return "recording=" + (Microphone.IsRecording(device) ? 1 : 0) + ";position=" + Microphone.GetPosition(device) + ";caps=" + low + "-" + high;
        }

        public static void EndMicrophone(string device) { Microphone.End(device); }

        public static string ClipName(AudioClip clip) { return clip == null ? "null" : clip.name; }

        // The first count of [a, b] with the first weightCount of [w0, w1].
        public static string Transition(AudioMixer mixer, AudioMixerSnapshot a, AudioMixerSnapshot b, int count, float w0, float w1, int weightCount)
        {
            var snapshots = new AudioMixerSnapshot[count];
            if (count > 0)
                snapshots[0] = a;
            if (count > 1)
                snapshots[1] = b;
            var weights = new float[weightCount];
            if (weightCount > 0)
                weights[0] = w0;
            if (weightCount > 1)
                weights[1] = w1;
            return Try(() => mixer.TransitionToSnapshots(snapshots, weights, 0f));
        }

        public static string MixerQueries(AudioMixer mixer, AudioMixerGroup group, AudioMixerSnapshot snapshot)
        {
            float value = -1f;
            bool got = mixer.GetFloat("level", out value);
            AudioMixerGroup[] none = mixer.FindMatchingGroups("NoSuchGroup");
            AudioMixerGroup[] master = mixer.FindMatchingGroups("Master");
            mixer.updateMode = (AudioMixerUpdateMode)42;
            return "level=" + (got ? Text(value) : "none") + ";snapshot=" + ClipNameOf(mixer.FindSnapshot("B")) + ";lower=" +
                   ClipNameOf(mixer.FindSnapshot("b")) + ";none=" + (none == null ? "null" : none.Length.ToString()) + ";type=" +
                   none.GetType().GetElementType().Name + ";master=" + master.Length + ":" + ClipNameOf(master.Length > 0 ? master[0] : null) +
                   ";mode=" + (int)mixer.updateMode + ";groupMixer=" + ClipNameOf(group.audioMixer) + ";snapshotMixer=" +
                   ClipNameOf(snapshot.audioMixer) + ";output=" + ClipNameOf(mixer.outputAudioMixerGroup);
        }

        public static void SnapshotTransition(AudioMixerSnapshot snapshot) { snapshot.TransitionTo(0f); }

        static string ClipNameOf(Object value) { return value == null ? "null" : value.name; }
    }
}
