// Scripts of the source, clip, playable and capture tests: each drives the audio classes as a
// game does and answers what it saw as text ("exception <type> [<message>]" for a throw).
using System;
using System.Collections.Generic;
using System.Globalization;
using MorixEngine;
using MorixEngine.Audio;
using MorixEngine.Playables;
using Object = MorixEngine.Object;

namespace Morix.AudioTests
{
    public static class AudioSourceScripts
    {
        static string Text(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        static string Try(Action action)
        {
            try
            {
                action();
                return "ok";
            }
            catch (Exception e)
            {
                return "exception " + e.GetType().FullName + " [" + e.Message + "]";
            }
        }

        public static void PlaySamples(AudioSource source, long delay) { source.Play((ulong)delay); }
        public static void PlayNow(AudioSource source) { source.Play(); }
        public static string TryPlaySamples(AudioSource source, long delay) { return Try(() => source.Play((ulong)delay)); }
        public static int LoadState(AudioClip clip) { return (int)clip.loadState; }
        public static void PlayDelayed(AudioSource source, float delay) { source.PlayDelayed(delay); }
        public static void PlayScheduled(AudioSource source, double time) { source.PlayScheduled(time); }
        public static void Stop(AudioSource source) { source.Stop(); }
        public static double DspTime() { return AudioSettings.dspTime; }

        public static string Pitch(AudioSource source, float value)
        {
            string result = Try(() => source.pitch = value);
            return result;
        }

        public static string OneShotOfNothing(AudioSource source) { return Try(() => source.PlayOneShot(null)); }

        public static string Curves(AudioSource source)
        {
            var results = new List<string>();
            AnimationCurve unknown = source.GetCustomCurve(4);
            results.Add(unknown == null ? "null" : "curve");
            AnimationCurve blend = source.GetCustomCurve(1);
            results.Add(blend == null ? "null" : blend.length.ToString());
            if (blend != null)
                blend.keys = new Keyframe[] { new Keyframe(0f, 0.3f), new Keyframe(0.5f, 0.6f), new Keyframe(1f, 0.9f) };
            AnimationCurve again = source.GetCustomCurve(1);
            results.Add(again.length.ToString());
            results.Add(Try(() => source.SetCustomCurve(7, new AnimationCurve(new Keyframe(0f, 1f), new Keyframe(1f, 0f)))));
            results.Add(Try(() => source.SetCustomCurve(0, new AnimationCurve())));
            results.Add(source.GetCustomCurve(0).length.ToString());
            source.SetCustomCurve(3, new AnimationCurve(new Keyframe(0f, 0.5f), new Keyframe(1f, 0.25f)));
            results.Add(source.GetCustomCurve(3).length.ToString());
            return string.Join(";", results.ToArray());
        }

        public static string Retired(AudioSource source)
        {
            var results = new List<string>();
            // Through reflection: the members are obsolete as errors for scripts that compile against them.
            foreach (string name in new[] { "minVolume", "maxVolume", "rolloffFactor" })
            {
                var property = typeof(AudioSource).GetProperty(name);
                results.Add(Text((float)property.GetValue(source, null)));
                property.SetValue(source, 3.0f, null);
            }
            return string.Join(";", results.ToArray());
        }

        public static string Properties(AudioSource source)
        {
            source.volume = 0.5f;
            source.loop = true;
            source.priority = 42;
            source.panStereo = -0.5f;
            source.mute = true;
            source.velocityUpdateMode = (AudioVelocityUpdateMode)9;
            source.rolloffMode = AudioRolloffMode.Linear;
            source.minDistance = 2f;
            source.maxDistance = 20f;
            source.dopplerLevel = 0.5f;
            source.playOnAwake = false;
            source.bypassEffects = true;
            return "volume=" + Text(source.volume) + ";loop=" + source.loop + ";priority=" + source.priority + ";pan=" + Text(source.panStereo) +
                   ";mute=" + source.mute + ";mode=" + (int)source.velocityUpdateMode + ";rolloff=" + source.rolloffMode + ";distances=" +
                   Text(source.minDistance) + "-" + Text(source.maxDistance) + ";doppler=" + Text(source.dopplerLevel) + ";playOnAwake=" +
                   source.playOnAwake + ";bypass=" + source.bypassEffects + ";clip=" + (source.clip == null ? "null" : source.clip.name) +
                   ";playing=" + source.isPlaying;
        }

        public static void SetClip(AudioSource source, AudioClip clip) { source.clip = clip; }

        public static AudioClip Create(string name, int samples, int channels, int frequency, bool stream)
        {
            return AudioClip.Create(name, samples, channels, frequency, stream);
        }

        public static string ClipInfo(AudioClip clip)
        {
            return "channels=" + clip.channels + ";samples=" + clip.samples + ";frequency=" + clip.frequency + ";length=" + Text(clip.length) +
                   ";state=" + (int)clip.loadState + ";ready=" + clip.isReadyToPlay + ";name=" + clip.name;
        }

        public static string StereoData(AudioClip clip)
        {
            bool set = clip.SetData(new float[] { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f }, 0);
            var read = new float[5] { 9f, 9f, 9f, 9f, 9f };
            bool got = clip.GetData(read, 0);
            var parts = new List<string>();
            foreach (float value in read)
                parts.Add(Text(value));
            return "set=" + set + ";got=" + got + ";" + string.Join(",", parts.ToArray());
        }

        public static string SetDataAt(AudioClip clip, int offset, int length)
        {
            return Try(() => clip.SetData(length < 0 ? null : new float[length], offset));
        }

        public static string GetDataOfEmpty(AudioClip clip)
        {
            bool result = true;
            string thrown = Try(() => result = clip.GetData(new float[4], 0));
            return thrown + " " + result;
        }

        // A mixer of two clip playables into an output whose target is the source; the graph
        // plays. The graph's handle comes back boxed.
        static PlayableGraph s_Graph;
        static AudioClipPlayable s_First;
        static AudioPlayableOutput s_Output;

        public static object BuildMix(AudioSource target, AudioClip first, AudioClip second, float firstWeight, float secondWeight)
        {
            s_Graph = PlayableGraph.Create();
            var mixer = AudioMixerPlayable.Create(s_Graph, 2);
            s_First = AudioClipPlayable.Create(s_Graph, first, false);
            var b = AudioClipPlayable.Create(s_Graph, second, false);
            s_Graph.Connect(s_First.GetHandle(), 0, mixer.GetHandle(), 0);
            s_Graph.Connect(b.GetHandle(), 0, mixer.GetHandle(), 1);
            mixer.GetHandle().SetInputWeight(0, firstWeight);
            mixer.GetHandle().SetInputWeight(1, secondWeight);
            s_Output = AudioPlayableOutput.Create(s_Graph, "Audio", target);
            s_Output.GetHandle().SetSourcePlayable(mixer.GetHandle());
            s_Graph.Play();
            return s_Graph;
        }

        public static string MixState()
        {
            return "clip=" + (s_First.GetClip() == null ? "null" : s_First.GetClip().name) + ";looped=" + s_First.GetLooped() + ";target=" +
                   (s_Output.GetTarget() == null ? "null" : s_Output.GetTarget().name) + ";channel=" + s_First.IsChannelPlaying();
        }

        public static void SetStartDelay(double delay) { s_First.SetStartDelay(delay); }
        public static double StartDelay() { return s_First.GetStartDelay(); }
        public static void SetPauseDelay(double delay) { s_First.SetPauseDelay(delay); }
        public static double PauseDelay() { return s_First.GetPauseDelay(); }
        public static void RetargetSame() { s_Output.SetTarget(s_Output.GetTarget()); }
        public static void DestroyMix() { s_Graph.Destroy(); }
        // Outputs named alike but for case, and one without a name.
        public static void AddNamedOutputs()
        {
            AudioPlayableOutput.Create(s_Graph, "Voice", null);
            AudioPlayableOutput.Create(s_Graph, "voice", null);
            AudioPlayableOutput.Create(s_Graph, null, null);
        }

        // Every call of the clip playable and output on handles that died with their graph or were never made.
        public static string DeadHandles()
        {
            var results = new List<string>();
            results.Add(Try(() => s_First.GetClip()));
            results.Add(Try(() => s_First.SetStartDelay(1.0)));
            results.Add(Try(() => s_Output.GetTarget()));
            var never = new AudioClipPlayable();
            results.Add(Try(() => never.GetLooped()));
            var nothing = new AudioPlayableOutput();
            results.Add(Try(() => nothing.SetTarget(null)));
            results.Add(Try(() => AudioMixerPlayable.Create(s_Graph, 1)));
            return string.Join("\n", results.ToArray());
        }

        public static string MixerIsNotAClip()
        {
            var graph = PlayableGraph.Create();
            var mixer = AudioMixerPlayable.Create(graph, 1);
            string result = Try(() => new AudioClipPlayable(mixer.GetHandle()));
            graph.Destroy();
            return result;
        }

        public static bool StartCapture() { return AudioRenderer.Start(); }
        public static bool StopCapture() { return AudioRenderer.Stop(); }
        public static int CaptureCount() { return AudioRenderer.GetSampleCountForCaptureFrame(); }
        public static bool Render(float[] buffer) { return AudioRenderer.Render(buffer); }
        public static bool Sink(AudioMixerGroup group, float[] buffer, bool exclude) { return AudioRenderer.AddMixerGroupSink(group, buffer, exclude); }
    }
}
