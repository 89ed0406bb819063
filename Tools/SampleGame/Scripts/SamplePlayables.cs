using System.Collections.Generic;
using MorixEngine;
using MorixEngine.Playables;

// A behaviour of the game's playable graph that notes each callback the player gives it.
public class SamplePlayableBehaviour : PlayableBehaviour
{
    public string name = "playable";

    public override void OnPlayableCreate(Playable playable) { SamplePlayables.Note(name + ".OnPlayableCreate"); }
    public override void OnGraphStart(Playable playable) { SamplePlayables.Note(name + ".OnGraphStart"); }
    public override void OnBehaviourPlay(Playable playable, FrameData info) { SamplePlayables.Note(name + ".OnBehaviourPlay"); }
    public override void PrepareFrame(Playable playable, FrameData info) { SamplePlayables.Note(name + ".PrepareFrame"); }
    public override void ProcessFrame(Playable playable, FrameData info, object playerData)
    {
        SamplePlayables.Note(name + ".ProcessFrame");
        if (name == "mixer")
            ++SamplePlayables.processedFrames;
    }
}

// The scene's playable asset: the director on the driver plays it from the scene's load.
public class SamplePlayableAsset : PlayableAsset
{
    public override Playable CreatePlayable(PlayableGraph graph, GameObject owner) { return SamplePlayables.Build(graph); }
}

// The game's graph of two script playables (a clip feeding a mixer) under a script output,
// built by the scene's director from its asset and played from the start; the first callbacks
// in the order the player gave them.
public static class SamplePlayables
{
    public const string kExpectedStart = "mixer.OnPlayableCreate clip.OnPlayableCreate mixer.OnGraphStart mixer.OnBehaviourPlay " +
                                         "clip.OnGraphStart clip.OnBehaviourPlay mixer.PrepareFrame clip.PrepareFrame mixer.ProcessFrame " +
                                         "clip.ProcessFrame";
    const int kNotedCallbacks = 10;

    public static int processedFrames;
    static readonly List<string> s_Noted = new List<string>();

    // The graph is the director's: it goes with the director when its scene is left.
    public static Playable Build(PlayableGraph graph)
    {
        ScriptPlayableOutput output = ScriptPlayableOutput.Create(graph, "SampleGame");
        ScriptPlayable<SamplePlayableBehaviour> mixer = ScriptPlayable<SamplePlayableBehaviour>.Create(graph, new SamplePlayableBehaviour { name = "mixer" });
        ScriptPlayable<SamplePlayableBehaviour> clip = ScriptPlayable<SamplePlayableBehaviour>.Create(graph, new SamplePlayableBehaviour { name = "clip" });
        graph.Connect(clip, 0, mixer, -1);
        output.SetSourcePlayable(mixer);
        return mixer;
    }

    public static void Note(string callback)
    {
        if (s_Noted.Count >= kNotedCallbacks)
            return;
        s_Noted.Add(callback);
        if (s_Noted.Count == kNotedCallbacks)
            Debug.Log("SampleGame: playables: " + Started());
    }

    public static string Started() { return string.Join(" ", s_Noted.ToArray()); }
}
