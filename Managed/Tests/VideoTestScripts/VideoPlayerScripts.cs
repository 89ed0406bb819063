using System;
using System.Collections.Generic;
using System.Reflection;
using System.Text;
using MorixEngine;
using MorixEngine.Video;

namespace Morix.VideoTests
{
    // Scripts that drive a VideoPlayer and a VideoClip through their internal calls; each returns
    // a text the native test compares with values worked out by hand.
    public static class VideoPlayerScripts
    {
        private delegate void Setter(VideoPlayer player);
        private delegate object Getter(VideoPlayer player);

        private struct Row
        {
            public string name;
            public Setter set;
            public Getter get;
            public object expected;
            public Row(string name, Setter set, Getter get, object expected)
            {
                this.name = name;
                this.set = set;
                this.get = get;
                this.expected = expected;
            }
        }

        // Every stored property written then read back; the constant answers with their setters
        // ignored. The mismatches as "name: got X, expected Y" lines ("" when all hold).
        public static string RoundTrips(VideoPlayer player)
        {
            Row[] rows =
            {
                new Row("targetMaterialProperty unset", p => {}, p => p.targetMaterialProperty, "<noninit>"),
                new Row("playOnAwake", p => p.playOnAwake = false, p => p.playOnAwake, false),
                new Row("source", p => p.source = VideoSource.Url, p => p.source, VideoSource.Url),
                new Row("url", p => p.url = "file:///tmp/\u00e9t\u00e9.webm", p => p.url, "file:///tmp/\u00e9t\u00e9.webm"),
                new Row("clip", p => p.clip = null, p => p.clip == null, true),
                new Row("renderMode", p => p.renderMode = VideoRenderMode.APIOnly, p => p.renderMode, VideoRenderMode.APIOnly),
                new Row("targetCamera", p => p.targetCamera = null, p => p.targetCamera == null, true),
                new Row("targetTexture", p => p.targetTexture = null, p => p.targetTexture == null, true),
                new Row("targetMaterialRenderer", p => p.targetMaterialRenderer = null, p => p.targetMaterialRenderer == null, true),
                new Row("targetMaterialProperty", p => p.targetMaterialProperty = "_OverlayTex", p => p.targetMaterialProperty, "_OverlayTex"),
                new Row("aspectRatio", p => p.aspectRatio = VideoAspectRatio.Stretch, p => p.aspectRatio, VideoAspectRatio.Stretch),
                new Row("targetCameraAlpha", p => p.targetCameraAlpha = 0.375f, p => p.targetCameraAlpha, 0.375f),
                new Row("targetCamera3DLayout", p => p.targetCamera3DLayout = Video3DLayout.OverUnder3D, p => p.targetCamera3DLayout, Video3DLayout.OverUnder3D),
                new Row("texture without playback", p => {}, p => p.texture == null, true),
                new Row("isPrepared", p => {}, p => p.isPrepared, false),
                new Row("waitForFirstFrame", p => p.waitForFirstFrame = false, p => p.waitForFirstFrame, false),
                new Row("isPlaying", p => {}, p => p.isPlaying, false),
                new Row("canSetTime", p => {}, p => p.canSetTime, false),
                new Row("time without playback", p => {}, p => p.time, 0.0),
                new Row("canStep", p => {}, p => p.canStep, false),
                new Row("canSetPlaybackSpeed", p => {}, p => p.canSetPlaybackSpeed, true),
                new Row("playbackSpeed", p => p.playbackSpeed = 2.5f, p => p.playbackSpeed, 2.5f),
                new Row("isLooping", p => p.isLooping = true, p => p.isLooping, true),
                new Row("canSetTimeSource", p => {}, p => p.canSetTimeSource, false),
                new Row("timeSource ignores its setter", p => p.timeSource = VideoTimeSource.AudioDSPTimeSource, p => p.timeSource, VideoTimeSource.GameTimeSource),
                new Row("timeReference", p => p.timeReference = VideoTimeReference.ExternalTime, p => p.timeReference, VideoTimeReference.ExternalTime),
                new Row("externalReferenceTime", p => p.externalReferenceTime = 12.25, p => p.externalReferenceTime, 12.25),
                new Row("canSetSkipOnDrop", p => {}, p => p.canSetSkipOnDrop, false),
                new Row("skipOnDrop", p => p.skipOnDrop = false, p => p.skipOnDrop, false),
                new Row("frameCount", p => {}, p => p.frameCount, 0UL),
                new Row("frameRate", p => {}, p => p.frameRate, 0.0f),
                new Row("audioTrackCount", p => {}, p => p.audioTrackCount, (ushort)0),
                new Row("controlledAudioTrackMaxCount", p => {}, p => VideoPlayer.controlledAudioTrackMaxCount, (ushort)64),
                new Row("controlledAudioTrackCount", p => p.controlledAudioTrackCount = 3, p => p.controlledAudioTrackCount, (ushort)3),
                new Row("EnableAudioTrack", p => p.EnableAudioTrack(1, false), p => p.IsAudioTrackEnabled(1), false),
                new Row("IsAudioTrackEnabled beyond", p => {}, p => p.IsAudioTrackEnabled(3), false),
                new Row("audioOutputMode", p => p.audioOutputMode = VideoAudioOutputMode.Direct, p => p.audioOutputMode, VideoAudioOutputMode.Direct),
                new Row("canSetDirectAudioVolume", p => {}, p => p.canSetDirectAudioVolume, false),
                new Row("SetDirectAudioVolume", p => p.SetDirectAudioVolume(2, 0.25f), p => p.GetDirectAudioVolume(2), 0.25f),
                new Row("GetDirectAudioVolume beyond", p => {}, p => p.GetDirectAudioVolume(7), 0.0f),
                new Row("GetDirectAudioMute without playback", p => p.SetDirectAudioMute(0, true), p => p.GetDirectAudioMute(0), false),
                new Row("GetTargetAudioSource", p => p.SetTargetAudioSource(5, null), p => p.GetTargetAudioSource(5) == null, true),
                new Row("GetAudioLanguageCode of a URL source", p => {}, p => p.GetAudioLanguageCode(0), ""),
                new Row("GetAudioChannelCount of a URL source", p => {}, p => p.GetAudioChannelCount(0), (ushort)0),
                new Row("sendFrameReadyEvents", p => p.sendFrameReadyEvents = true, p => p.sendFrameReadyEvents, true),
                new Row("frame without playback", p => {}, p => p.frame, 0L),
            };
            StringBuilder mismatches = new StringBuilder();
            foreach (Row row in rows)
            {
                row.set(player);
                object got = row.get(player);
                if (!object.Equals(got, row.expected))
                    mismatches.AppendFormat("{0}: got {1}, expected {2}\n", row.name, got, row.expected);
            }
            return mismatches.ToString();
        }

        // 64 is taken; 65 throws before anything changes: "<count after 64>|<message>|<count after 65>".
        public static string ControlledTrackLimit(VideoPlayer player)
        {
            player.controlledAudioTrackCount = 64;
            string first = player.controlledAudioTrackCount.ToString();
            string message = "no exception";
            try
            {
                player.controlledAudioTrackCount = 65;
            }
            catch (ArgumentException exception)
            {
                message = exception.GetType().Name + ": " + exception.Message;
            }
            return first + "|" + message + "|" + player.controlledAudioTrackCount + "|" + player.IsAudioTrackEnabled(63);
        }

        // Calls across the table on a player whose engine object is gone: each must throw a
        // NullReferenceException without a message. The calls that did not, by name.
        public static string CallsOnDestroyed(VideoPlayer player)
        {
            KeyValuePair<string, Setter>[] calls =
            {
                new KeyValuePair<string, Setter>("source", p => { object v = p.source; }),
                new KeyValuePair<string, Setter>("url=", p => p.url = "x"),
                new KeyValuePair<string, Setter>("clip", p => { object v = p.clip; }),
                new KeyValuePair<string, Setter>("renderMode=", p => p.renderMode = VideoRenderMode.RenderTexture),
                new KeyValuePair<string, Setter>("targetMaterialProperty", p => { object v = p.targetMaterialProperty; }),
                new KeyValuePair<string, Setter>("targetCameraAlpha=", p => p.targetCameraAlpha = 0.5f),
                new KeyValuePair<string, Setter>("texture", p => { object v = p.texture; }),
                new KeyValuePair<string, Setter>("Prepare", p => p.Prepare()),
                new KeyValuePair<string, Setter>("Play", p => p.Play()),
                new KeyValuePair<string, Setter>("Stop", p => p.Stop()),
                new KeyValuePair<string, Setter>("time", p => { object v = p.time; }),
                new KeyValuePair<string, Setter>("frame=", p => p.frame = 3),
                new KeyValuePair<string, Setter>("StepForward", p => p.StepForward()),
                new KeyValuePair<string, Setter>("canSetPlaybackSpeed", p => { object v = p.canSetPlaybackSpeed; }),
                new KeyValuePair<string, Setter>("playbackSpeed=", p => p.playbackSpeed = 2.0f),
                new KeyValuePair<string, Setter>("timeSource", p => { object v = p.timeSource; }),
                new KeyValuePair<string, Setter>("controlledAudioTrackCount=", p => p.controlledAudioTrackCount = 2),
                new KeyValuePair<string, Setter>("EnableAudioTrack", p => p.EnableAudioTrack(0, true)),
                new KeyValuePair<string, Setter>("SetTargetAudioSource", p => p.SetTargetAudioSource(0, null)),
                new KeyValuePair<string, Setter>("sendFrameReadyEvents", p => { object v = p.sendFrameReadyEvents; }),
            };
            StringBuilder failures = new StringBuilder();
            foreach (KeyValuePair<string, Setter> call in calls)
            {
                try
                {
                    call.Value(player);
                    failures.Append(call.Key + " did not throw\n");
                }
                catch (NullReferenceException exception)
                {
                    if (exception.Message != "")
                        failures.Append(call.Key + " message \"" + exception.Message + "\"\n");
                }
                catch (Exception exception)
                {
                    failures.Append(call.Key + " threw " + exception.GetType().Name + "\n");
                }
            }
            return failures.ToString();
        }

        // The clip's description: "originalPath width height frameCount frameRate length
        // parNum parDen tracks | per track: channels rate language".
        public static string DescribeClip(VideoClip clip)
        {
            StringBuilder text = new StringBuilder();
            text.AppendFormat(System.Globalization.CultureInfo.InvariantCulture, "{0} {1} {2} {3} {4} {5} {6} {7} {8}", clip.originalPath, clip.width,
                clip.height, clip.frameCount, clip.frameRate, clip.length, clip.pixelAspectRatioNumerator, clip.pixelAspectRatioDenominator,
                clip.audioTrackCount);
            for (ushort track = 0; track <= clip.audioTrackCount; ++track)
                text.AppendFormat(" | {0} {1} {2}", clip.GetAudioChannelCount(track), clip.GetAudioSampleRate(track), clip.GetAudioLanguage(track));
            return text.ToString();
        }

        // ---- Events

        private static readonly List<string> s_Events = new List<string>();
        // The handler of this event kind throws the first time it runs.
        private static string s_ThrowOnce = "";

        public static void Subscribe(VideoPlayer player, string throwOnce)
        {
            s_Events.Clear();
            s_ThrowOnce = throwOnce;
            player.started += p => Record(p, "started");
            player.prepareCompleted += p => Record(p, "prepare completed");
            player.loopPointReached += p => Record(p, "loop point");
            player.seekCompleted += p => Record(p, "seek completed");
            player.frameReady += (p, frame) => Record(p, "frame ready " + frame);
            player.clockResyncOccurred += (p, seconds) => Record(p, "clock resync " + seconds.ToString(System.Globalization.CultureInfo.InvariantCulture));
            player.errorReceived += (p, message) => Record(p, "error " + message);
            player.frameDropped += p => Record(p, "frame dropped");
        }

        private static void Record(VideoPlayer player, string text)
        {
            s_Events.Add(player == null ? "null player" : text);
            if (s_ThrowOnce != "" && text.StartsWith(s_ThrowOnce))
            {
                s_ThrowOnce = "";
                throw new InvalidOperationException("handler failed on " + text);
            }
        }

        public static string Events() { return string.Join(";", s_Events.ToArray()); }

        // ---- Registration

        // Every internal call of the video classes as "Class::method", one a line.
        public static string InternalCallNames()
        {
            StringBuilder names = new StringBuilder();
            foreach (Type type in new Type[] { typeof(VideoPlayer), typeof(VideoClip), typeof(MorixEngine.Experimental.Video.VideoClipPlayable) })
            {
                const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance | BindingFlags.Static | BindingFlags.DeclaredOnly;
                foreach (MethodInfo method in type.GetMethods(all))
                {
                    if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                        names.Append(type.FullName + "::" + method.Name + "\n");
                }
            }
            return names.ToString();
        }
    }
}
