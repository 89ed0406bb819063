using System;
using Object = MorixEngine.Object;
using System.Globalization;
using MorixEngine;
using MorixEngine.Playables;

namespace Morix.Tests
{
    // Assets for directors: one with a script output of its own, one that ends after half a
    // second, and a behaviour that counts its frames.
    public class CountingBehaviour : PlayableBehaviour
    {
        public static int frames;
        public override void PrepareFrame(Playable playable, FrameData info) { ++frames; }
    }

    public class OutputAsset : PlayableAsset
    {
        public override double duration { get { return 4.0; } }
        public override Playable CreatePlayable(PlayableGraph graph, GameObject owner)
        {
            ScriptPlayable<CountingBehaviour> root = ScriptPlayable<CountingBehaviour>.Create(graph);
            ScriptPlayableOutput output = ScriptPlayableOutput.Create(graph, "out");
            output.SetSourcePlayable(root);
            output.SetUserData("asset's own");
            return root;
        }
    }

    public class ShortAsset : PlayableAsset
    {
        public override double duration { get { return 0.5; } }
        public override Playable CreatePlayable(PlayableGraph graph, GameObject owner)
        {
            return ScriptPlayable<CountingBehaviour>.Create(graph);
        }
    }

    // Fields animated through bindings: a struct holding a float, the kinds that bind and some
    // that do not, and a derived class that declares a field of its base again.
    public struct FieldGroup
    {
        public int before;
        public float inner;
        public bool flag;
    }

    public class FieldBehaviour : PlayableBehaviour
    {
        public int count;
        public float speed;
        public bool on;
        public double precise;
        public FieldGroup group;
        public FieldBehaviour reference;
    }

    public class DerivedFieldBehaviour : FieldBehaviour
    {
        public float extra;
        public new float speed;
    }

    public class FieldAsset : PlayableAsset
    {
        public float weight;
        public override Playable CreatePlayable(PlayableGraph graph, GameObject owner) { return Playable.Null; }
    }

    public static class DirectorScripts
    {
        static string N(double value) { return value.ToString("0.###", CultureInfo.InvariantCulture); }

        public static object NewFieldBehaviour(string kind)
        {
            return kind == "derived" ? new DerivedFieldBehaviour() : new FieldBehaviour();
        }

        public static object NewFieldAsset() { return ScriptableObject.CreateInstance(typeof(FieldAsset)); }

        // The fields as C# sees them: count, speed, on, precise, group.inner, group.flag, group.before,
        // then the derived class's own speed.
        public static string ReadFields(object target)
        {
            FieldAsset asset = target as FieldAsset;
            if (asset != null)
                return N(asset.weight);
            FieldBehaviour f = (FieldBehaviour)target;
            string text = f.count + " " + N(f.speed) + " " + f.on + " " + N(f.precise) + " " + N(f.group.inner) + " " + f.group.flag + " " + f.group.before;
            DerivedFieldBehaviour d = target as DerivedFieldBehaviour;
            return d != null ? text + " " + N(d.speed) : text;
        }

        // The values the director's calls give, in one line.
        public static string Describe(PlayableDirector director)
        {
            return "time=" + N(director.time) + " initial=" + N(director.initialTime) + " duration=" + N(director.duration) +
                   " state=" + director.state + " wrap=" + director.extrapolationMode + " mode=" + director.timeUpdateMode +
                   " awake=" + director.playOnAwake + " graph=" + director.playableGraph.IsValid() +
                   " asset=" + (director.playableAsset == null ? "null" : director.playableAsset.GetType().Name);
        }

        // Sets the values the calls can set, then describes them.
        public static string SetValues(PlayableDirector director)
        {
            director.timeUpdateMode = DirectorUpdateMode.UnscaledGameTime;
            director.extrapolationMode = DirectorWrapMode.Loop;
            director.initialTime = 0.25;
            director.time = 1.5;
            director.playOnAwake = false;
            return Describe(director);
        }

        public static string Run(PlayableDirector director, string steps)
        {
            string log = "";
            foreach (string step in steps.Split(' '))
            {
                switch (step)
                {
                    case "play": director.Play(); break;
                    case "pause": director.Pause(); break;
                    case "resume": director.Resume(); break;
                    case "stop": director.Stop(); break;
                    case "evaluate": director.Evaluate(); break;
                    case "next": director.EvaluateNextFrame(); break;
                    case "rebuild": director.RebuildGraph(); break;
                    case "pending": director.ProcessPendingGraphChanges(); break;
                    case "seek": director.time = 0.75; break;
                    case "awakeOff": director.playOnAwake = false; break;
                }
                log += (log.Length > 0 ? " " : "") + step + ":" + director.state + "@" + N(director.time);
            }
            return log;
        }

        public static string References(PlayableDirector director, Object first, Object second)
        {
            PropertyName a = new PropertyName { id = 7 };
            PropertyName b = new PropertyName { id = -3 };
            director.SetReferenceValue(a, first);
            director.SetReferenceValue(b, second);
            bool validA, validB, validC;
            Object gotA = director.GetReferenceValue(a, out validA);
            Object gotB = director.GetReferenceValue(b, out validB);
            Object gotC = director.GetReferenceValue(new PropertyName { id = 5 }, out validC);
            string text = (gotA == first) + "/" + validA + " " + (gotB == second) + "/" + validB + " " + (gotC == null) + "/" + validC;
            director.ClearReferenceValue(a);
            director.GetReferenceValue(a, out validA);
            return text + " cleared=" + !validA;
        }

        public static string LookUp(PlayableDirector director, int id)
        {
            bool valid;
            Object got = director.GetReferenceValue(new PropertyName { id = id }, out valid);
            return (got == null ? "null" : got.GetType().Name) + "/" + valid;
        }

        public static string Bindings(PlayableDirector director, Object key, Object value)
        {
            string before = director.HasGenericBinding(key) + "";
            director.SetGenericBinding(key, value);
            Object got = director.GetGenericBinding(key);
            director.SetGenericBinding(null, value);
            return before + " " + director.HasGenericBinding(key) + " " + (got == value) + " " + director.HasGenericBinding(null) +
                   " " + (director.GetGenericBinding(null) == null);
        }

        public static string SetAsset(PlayableDirector director, ScriptableObject asset)
        {
            director.playableAsset = asset as PlayableAsset;
            return Describe(director);
        }

        // Every call on the director; the first exception's type and message, or "none".
        public static string CallAll(PlayableDirector director)
        {
            Action[] calls = {
                () => director.timeUpdateMode = DirectorUpdateMode.GameTime, () => { var x = director.timeUpdateMode; },
                () => director.time = 1, () => { var x = director.time; }, () => director.initialTime = 1,
                () => { var x = director.initialTime; }, () => { var x = director.duration; }, () => director.Evaluate(),
                () => director.Play(), () => director.Stop(), () => director.Pause(), () => director.Resume(),
                () => director.RebuildGraph(), () => director.ClearReferenceValue(new PropertyName()),
                () => director.ProcessPendingGraphChanges(), () => { var x = director.state; },
                () => director.extrapolationMode = DirectorWrapMode.Hold, () => { var x = director.extrapolationMode; },
                () => director.EvaluateNextFrame(), () => { var x = director.playableGraph; }, () => director.playOnAwake = true,
                () => { var x = director.playOnAwake; }, () => director.playableAsset = null, () => { var x = director.playableAsset; },
                () => director.SetReferenceValue(new PropertyName(), null),
                () => { bool v; director.GetReferenceValue(new PropertyName(), out v); },
                () => director.SetGenericBinding(null, null), () => director.GetGenericBinding(null),
                () => director.HasGenericBinding(null),
            };
            string result = "";
            foreach (Action call in calls)
            {
                try { call(); result += "-"; }
                catch (Exception e) { result += e.GetType().Name + "(" + e.Message + ")"; }
            }
            return calls.Length + ":" + result;
        }
    }
}

namespace Morix.Tests
{
    public static class DirectorAssets
    {
        // A new asset of the kind, by instance ID.
        public static int Make(string kind)
        {
            Type type = kind == "output" ? typeof(OutputAsset) : kind == "short" ? typeof(ShortAsset) : kind == "recording" ? typeof(RecordingAsset)
                      : kind == "empty" ? typeof(EmptyAsset) : typeof(NoAsset);
            return ScriptableObject.CreateInstance(type).GetInstanceID();
        }

        public static int TakeFrames()
        {
            int frames = CountingBehaviour.frames;
            CountingBehaviour.frames = 0;
            return frames;
        }
    }
}
