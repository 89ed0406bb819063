using MorixEngine;
using MorixEngine.Experimental.Playables;
using MorixEngine.Playables;

namespace Morix.Tests
{
    // A graph of texture playables built the way a game builds one: a camera playable of each
    // camera feeding a texture mixer at the weights given, the mixer the source of a texture
    // output that fills the target; played at once.
    public static class TexturePlayableScripts
    {
        static PlayableGraph s_Graph;

        public static string Build(Camera first, float firstWeight, Camera second, float secondWeight, RenderTexture target)
        {
            return Outcome.Of(() =>
            {
                s_Graph = PlayableGraph.Create();
                CameraPlayable a = CameraPlayable.Create(s_Graph, first);
                CameraPlayable b = CameraPlayable.Create(s_Graph, second);
                TextureMixerPlayable mixer = TextureMixerPlayable.Create(s_Graph);
                s_Graph.Connect(a.GetHandle(), 0, mixer.GetHandle(), 0);
                s_Graph.Connect(b.GetHandle(), 0, mixer.GetHandle(), 1);
                mixer.GetHandle().SetInputWeight(0, firstWeight);
                mixer.GetHandle().SetInputWeight(1, secondWeight);
                TexturePlayableOutput output = s_Graph.CreateTextureOutput("mixed");
                output.GetHandle().SetSourcePlayable(mixer.GetHandle());
                output.SetTarget(target);
                if (output.GetTarget() != target)
                    throw new System.InvalidOperationException("the output does not hold its target");
                s_Graph.Play();
            });
        }

        public static string Destroy()
        {
            return Outcome.Of(() =>
            {
                if (s_Graph.IsValid())
                    s_Graph.Destroy();
            });
        }
    }
}
