using MorixEngine.Playables;

namespace Morix.Benchmarks
{
    // A behaviour whose ProcessFrame does nothing: the cost measured is the engine's call.
    public class ProcessBehaviour : PlayableBehaviour
    {
        public override void ProcessFrame(Playable playable, FrameData info, object playerData)
        {
        }
    }

    // A behaviour with an animated float field.
    public class AnimatedBehaviour : PlayableBehaviour
    {
        public int before;
        public float value;
    }

    public static class PlayableCalls
    {
        static PlayableGraph s_Graph;
        static PlayableHandle s_Playable;

        // GetTime of one playable, count times, from C#.
        public static double GetTimes(int count)
        {
            if (!s_Graph.IsValid())
            {
                s_Graph = PlayableGraph.Create();
                s_Playable = Playable.Create(s_Graph).GetHandle();
            }
            double sum = 0;
            for (int i = 0; i < count; ++i)
                sum += s_Playable.GetTime();
            return sum;
        }

        // Destroys the graph GetTimes made: the benchmark row that made it has ended.
        public static void Release()
        {
            if (s_Graph.IsValid())
                s_Graph.Destroy();
            s_Graph = default(PlayableGraph);
        }
    }
}
