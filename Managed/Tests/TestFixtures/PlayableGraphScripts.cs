using System;
using System.Globalization;
using System.Text;
using MorixEngine;
using MorixEngine.Playables;

namespace Morix.Tests
{
    // What the behaviours below were told, in order, as one line of entries.
    public static class PlayableLog
    {
        static StringBuilder s_Entries = new StringBuilder();

        public static void Add(string entry)
        {
            if (s_Entries.Length > 0)
                s_Entries.Append(' ');
            s_Entries.Append(entry);
        }

        public static string Take()
        {
            string entries = s_Entries.ToString();
            s_Entries.Length = 0;
            return entries;
        }

        static string Number(double value) { return value.ToString("0.###", CultureInfo.InvariantCulture); }

        // The frame values a callback sees: delta, input weight, effective weight, flags.
        public static string Of(FrameData info)
        {
            return "(" + Number(info.deltaTime) + " " + Number(info.weight) + " " + Number(info.effectiveWeight) + " " + info.flags + ")";
        }
    }

    // Records every callback with the frame values it is handed.
    public class RecordingBehaviour : PlayableBehaviour
    {
        public string name = "behaviour";

        public override void OnGraphStart(Playable playable) { PlayableLog.Add(name + ".OnGraphStart"); }
        public override void OnGraphStop(Playable playable) { PlayableLog.Add(name + ".OnGraphStop"); }
        public override void OnPlayableCreate(Playable playable) { PlayableLog.Add(name + ".OnPlayableCreate"); }
        public override void OnPlayableDestroy(Playable playable) { PlayableLog.Add(name + ".OnPlayableDestroy"); }
        public override void OnBehaviourDelay(Playable playable, FrameData info) { PlayableLog.Add(name + ".OnBehaviourDelay" + PlayableLog.Of(info)); }
        public override void OnBehaviourPlay(Playable playable, FrameData info) { PlayableLog.Add(name + ".OnBehaviourPlay" + PlayableLog.Of(info)); }
        public override void OnBehaviourPause(Playable playable, FrameData info) { PlayableLog.Add(name + ".OnBehaviourPause" + PlayableLog.Of(info)); }
        public override void PrepareData(Playable playable, FrameData info) { PlayableLog.Add(name + ".PrepareData" + PlayableLog.Of(info)); }
        public override void PrepareFrame(Playable playable, FrameData info)
        {
            // The handle the engine passes is the playable's own.
            string same = playable.GetHandle().GetObject() == this ? "" : "(not mine)";
            PlayableLog.Add(name + ".PrepareFrame" + PlayableLog.Of(info) + same);
        }
        public override void ProcessFrame(Playable playable, FrameData info, object playerData)
        {
            PlayableLog.Add(name + ".ProcessFrame" + PlayableLog.Of(info) + "[" + (playerData ?? "null") + "]");
        }
    }

    public class ThrowingBehaviour : PlayableBehaviour
    {
        public override void PrepareFrame(Playable playable, FrameData info)
        {
            PlayableLog.Add("thrower.PrepareFrame");
            throw new InvalidOperationException("thrown by a behaviour");
        }
    }

    // Playable assets: one making a recording playable, one making none, one with a duration.
    public class RecordingAsset : PlayableAsset
    {
        public override Playable CreatePlayable(PlayableGraph graph, GameObject owner)
        {
            return ScriptPlayable<RecordingBehaviour>.Create(graph, new RecordingBehaviour { name = "asset" });
        }
    }

    public class EmptyAsset : PlayableAsset
    {
        public override Playable CreatePlayable(PlayableGraph graph, GameObject owner) { return Playable.Null; }
    }

    public class TimedAsset : EmptyAsset
    {
        public override double duration { get { return 2.5; } }
    }

    public class NoAsset : ScriptableObject
    {
    }

    public static unsafe class PlayableGraphScripts
    {
        static PlayableGraph s_Graph;

        static string Text(PlayableGraph graph) { return (*(long*)&graph).ToString() + ":" + (*(uint*)((byte*)&graph + 8)); }

        // A root feeding a script output, with two script inputs: one that throws first, then a
        // recording one of weight 0.5. Played; what the behaviours said meanwhile.
        public static string Build()
        {
            s_Graph = PlayableGraph.Create();
            s_Graph.SetTimeUpdateMode(DirectorUpdateMode.GameTime);
            ScriptPlayableOutput output = ScriptPlayableOutput.Create(s_Graph, "log");
            ScriptPlayable<RecordingBehaviour> root = ScriptPlayable<RecordingBehaviour>.Create(s_Graph, new RecordingBehaviour { name = "root" });
            ScriptPlayable<ThrowingBehaviour> thrower = ScriptPlayable<ThrowingBehaviour>.Create(s_Graph);
            ScriptPlayable<RecordingBehaviour> leaf = ScriptPlayable<RecordingBehaviour>.Create(s_Graph, new RecordingBehaviour { name = "leaf" });
            s_Graph.Connect(thrower, 0, root, -1);
            s_Graph.Connect(leaf, 0, root, -1);
            root.GetHandle().SetInputWeight(1, 0.5f);
            output.SetSourcePlayable(root);
            output.SetUserData("data");
            s_Graph.Play();
            return PlayableLog.Take();
        }

        public static string Take() { return PlayableLog.Take(); }
        public static string Graph() { return Text(s_Graph); }

        public static string Destroy()
        {
            s_Graph.Destroy();
            return s_Graph.IsValid() ? "valid" : "invalid";
        }

        // Outputs named by 15 and 16 bytes, null and the empty name, in a graph of their own.
        public static string NamedOutputs()
        {
            PlayableGraph graph = PlayableGraph.Create();
            foreach (string name in new string[] { "fifteen-bytes..", "sixteen-bytes...", null, "" })
                ScriptPlayableOutput.Create(graph, name);
            return Text(graph);
        }

        public static int MakeAsset(string kind)
        {
            Type type = kind == "recording" ? typeof(RecordingAsset) : kind == "empty" ? typeof(EmptyAsset) : kind == "timed" ? typeof(TimedAsset) : typeof(NoAsset);
            return ScriptableObject.CreateInstance(type).GetInstanceID();
        }

        static PlayableGraph NullGraph()
        {
            PlayableGraph graph = new PlayableGraph();
            *(uint*)((byte*)&graph + 8) = 69;
            return graph;
        }

        static PlayableOutputHandle NullOutput()
        {
            PlayableOutputHandle output = new PlayableOutputHandle();
            *(uint*)((byte*)&output + 8) = 10;
            return output;
        }

        // Each call on handles that were never made, null ones and dead ones: the exception's class
        // and text, or what it returned.
        public static string BadHandleCalls(string kind)
        {
            PlayableGraph graph = new PlayableGraph();
            PlayableHandle playable = new PlayableHandle();
            PlayableOutputHandle output = new PlayableOutputHandle();
            if (kind == "null")
            {
                graph = NullGraph();
                playable = PlayableHandle.Null;
                output = NullOutput();
            }
            else if (kind == "dead")
            {
                PlayableGraph live = PlayableGraph.Create();
                playable = Playable.Create(live).GetHandle();
                live.DestroyPlayable(playable);
                output = ScriptPlayableOutput.Create(live, "gone").GetHandle();
                live.DestroyOutput(output);
                graph = live;
                live.Destroy();
            }
            StringBuilder lines = new StringBuilder();
            Action<string, Func<object>> row = (name, call) => lines.Append(name + " " + Outcome.Value(call).Replace("\n", " ") + "\n");
            row("graph.IsValid", () => graph.IsValid());
            row("graph.Play", () => { graph.Play(); return null; });
            row("graph.GetPlayableCount", () => graph.GetPlayableCount());
            row("graph.Destroy", () => { graph.Destroy(); return null; });
            row("graph.DestroyOutput", () => { graph.DestroyOutput(output); return null; });
            row("playable.IsValid", () => playable.IsValid());
            row("playable.GetTime", () => playable.GetTime());
            row("playable.GetObject", () => playable.GetObject());
            row("playable.SetInputCount", () => { playable.SetInputCount(2); return null; });
            row("output.IsValid", () => output.IsValid());
            row("output.GetWeight", () => output.GetWeight());
            row("output.SetSourcePlayable", () => { output.SetSourcePlayable(PlayableHandle.Null); return null; });
            return lines.ToString();
        }

        // Refusals and their neutral answers on a live graph.
        public static string Refusals()
        {
            PlayableGraph graph = PlayableGraph.Create();
            PlayableGraph other = PlayableGraph.Create();
            PlayableHandle a = Playable.Create(graph).GetHandle();
            PlayableHandle b = Playable.Create(graph).GetHandle();
            PlayableHandle foreign = Playable.Create(other).GetHandle();
            StringBuilder lines = new StringBuilder();
            lines.Append("foreign source " + graph.Connect(foreign, 0, a, -1) + "\n");
            lines.Append("null source " + graph.Connect(PlayableHandle.Null, 0, a, -1) + " inputs " + a.GetInputCount() + "\n");
            lines.Append("connect " + graph.Connect(b, 0, a, 0) + " input " + (a.GetInput(0) == b) + "\n");
            lines.Append("input -1 " + (a.GetInput(-1) == PlayableHandle.Null) + " input past " + (a.GetInput(1) == PlayableHandle.Null) + "\n");
            a.SetDelay(-3);
            lines.Append("delay " + a.GetDelay() + " delayed " + a.IsDelayed() + "\n");
            lines.Append("output 5 " + graph.GetOutput(5).IsValid() + "\n");
            lines.Append("negative inputs " + Outcome.Of(() => a.SetInputCount(-1)) + " inputs " + a.GetInputCount() + "\n");
            graph.Destroy();
            other.Destroy();
            return lines.ToString();
        }
    }
}
