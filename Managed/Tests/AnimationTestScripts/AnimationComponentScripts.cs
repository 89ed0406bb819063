// Drives legacy Animation components through their managed class: a line of commands, each
// "verb|argument|..." separated by ";", answered with one word per command (or "ok"), and the
// receiver of clip events that changes the component from inside its own update.
using System.Collections;
using System.Globalization;
using MorixEngine;

namespace Morix.AnimationTests
{
    public static class AnimationCommands
    {
        static System.Collections.Generic.List<AnimationClip> clips = new System.Collections.Generic.List<AnimationClip>();

        public static void ResetClips() { clips.Clear(); }
        public static void AddClipReference(AnimationClip clip) { clips.Add(clip); }
        public static string TakeLog()
        {
            string log = AnimationEventActions.log;
            AnimationEventActions.log = "";
            return log;
        }

        static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }
        static float P(string s) { return float.Parse(s, CultureInfo.InvariantCulture); }
        static int I(string s) { return int.Parse(s, CultureInfo.InvariantCulture); }

        static string Try(System.Func<string> action)
        {
            try
            {
                return action();
            }
            catch (System.Exception exception)
            {
                return exception.GetType().Name + ":" + exception.Message;
            }
        }

        static string Name(AnimationState s) { return s == null ? "null" : s.name; }

        static string One(Animation a, string[] w)
        {
            switch (w[0])
            {
                case "play": return w.Length > 2 ? a.Play(w[1], (PlayMode)I(w[2])).ToString() : a.Play(w[1]).ToString();
                case "playdefault": return a.Play((PlayMode)I(w[1])).ToString();
                case "crossfade": a.CrossFade(w[1], P(w[2]), (PlayMode)I(w[3])); return "ok";
                case "blend": a.Blend(w[1], P(w[2]), P(w[3])); return "ok";
                case "queued": return Name(a.PlayQueued(w[1], (QueueMode)I(w[2]), (PlayMode)I(w[3])));
                case "fadequeued": return Name(a.CrossFadeQueued(w[1], P(w[2]), (QueueMode)I(w[3]), (PlayMode)I(w[4])));
                case "stop": if (w.Length > 1) a.Stop(w[1]); else a.Stop(); return "ok";
                case "rewind": if (w.Length > 1) a.Rewind(w[1]); else a.Rewind(); return "ok";
                case "sample": a.Sample(); return "ok";
                case "isplaying": return a.IsPlaying(w[1]).ToString();
                case "anyplaying": return a.isPlaying.ToString();
                case "clipcount": return a.GetClipCount().ToString();
                case "statecount":
                {
                    int n = 0;
                    foreach (AnimationState s in a)
                        ++n;
                    return n.ToString();
                }
                // The enumerator's current state before the first and after the last one.
                case "before": return Try(() => { IEnumerator e = a.GetEnumerator(); return Name((AnimationState)e.Current); });
                case "after":
                    return Try(() => {
                        IEnumerator e = a.GetEnumerator();
                        while (e.MoveNext())
                        {
                        }
                        return Name((AnimationState)e.Current);
                    });
                case "state": return Name(a[w[1]]);
                case "enabled": return a[w[1]].enabled.ToString();
                case "weight": return F(a[w[1]].weight);
                case "time": return F(a[w[1]].time);
                case "layer": return a[w[1]].layer.ToString();
                case "settime": a[w[1]].time = P(w[2]); return "ok";
                case "setlayer": a[w[1]].layer = I(w[2]); return "ok";
                case "setweight": a[w[1]].weight = P(w[2]); return "ok";
                case "addclip":
                    if (w.Length > 3)
                        a.AddClip(clips[I(w[1])], w[2], I(w[3]), I(w[4]), w.Length > 5 && w[5] == "loop");
                    else
                        a.AddClip(clips[I(w[1])], w[2]);
                    return "ok";
                case "removeclip": a.RemoveClip(clips[I(w[1])]); return "ok";
                case "removename": a.RemoveClip(w[1]); return "ok";
                case "length": return F(a[w[1]].length);
                case "clipstart": return F(a[w[1]].clip.startTime);
                case "sync": a.SyncLayer(I(w[1])); return "ok";
                case "culling": a.cullingType = (AnimationCullingType)I(w[1]); return ((int)a.cullingType).ToString();
                case "onlyifvisible": a.animateOnlyIfVisible = w[1] == "1"; return a.animateOnlyIfVisible.ToString();
                case "physics": a.animatePhysics = w[1] == "1"; return a.animatePhysics.ToString();
                case "wrap": a.wrapMode = (WrapMode)I(w[1]); return ((int)a.wrapMode).ToString();
                case "auto": a.playAutomatically = w[1] == "1"; return a.playAutomatically.ToString();
                case "clip": return a.clip == null ? "null" : a.clip.name;
                case "setclip": a.clip = w[1] == "null" ? null : clips[I(w[1])]; return "ok";
                case "bounds":
                {
                    a.localBounds = new Bounds(new Vector3(1, 2, 3), new Vector3(4, 5, 6));
                    Bounds b = a.localBounds;
                    return F(b.center.x) + "," + F(b.extents.z);
                }
                case "sampleclip": clips[I(w[1])].SampleAnimation(a.gameObject, P(w[2])); return "ok";
                case "samplenull": return Try(() => { clips[0].SampleAnimation(null, 0.0f); return "ok"; });
            }
            return "unknown:" + w[0];
        }

        public static string Do(Animation a, string line)
        {
            string output = "";
            foreach (string command in line.Split(';'))
            {
                string word = Try(() => One(a, command.Trim().Split('|')));
                output += (output.Length == 0 ? "" : " ") + word;
            }
            return output;
        }
    }

    // Clip events on the animated game object that change the component from inside its update.
    public class AnimationEventActions : MonoBehaviour
    {
        public static string log = "";
        // What the "enable" action turns on.
        public static Behaviour pending;

        public static void SetPending(Behaviour behaviour) { pending = behaviour; }

        public void Act(string action)
        {
            log += (log.Length == 0 ? "" : " ") + action;
            Animation a = GetComponent<Animation>();
            if (action.StartsWith("remove:"))
                a.RemoveClip(a[action.Substring(7)].clip);
            else if (action.StartsWith("stop"))
                a.Stop();
            else if (action.StartsWith("destroy"))
                Object.Destroy(a);
            else if (action.StartsWith("play:"))
                a.Play(action.Substring(5));
            else if (action.StartsWith("queue:"))
                a.PlayQueued(action.Substring(6));
            else if (action.StartsWith("enable"))
                pending.enabled = true;
        }

        // The state an event carries: its name, and "same" when it is the object the component
        // hands out for that name.
        public void ActWithEvent(AnimationEvent evt)
        {
            AnimationState state = evt.animationState;
            string seen = state == null ? "null" : state.name + (object.ReferenceEquals(state, GetComponent<Animation>()[state.name]) ? " same" : " other");
            log += (log.Length == 0 ? "" : " ") + seen;
        }
    }
}
