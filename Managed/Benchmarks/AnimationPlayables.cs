// Animation playables and human poses from scripts in loops, beside the plain managed work they
// are measured against.
using MorixEngine;
using MorixEngine.Animations;
using MorixEngine.Playables;

namespace Morix.Benchmarks
{
    public static class AnimationPlayables
    {
        // The last object made, kept so the allocation cannot be dropped.
        public static object s_Kept;

        // A mixer of two inputs made and destroyed, count times.
        public static void MixerCreateDestroyLoop(PlayableGraph graph, int count)
        {
            for (int i = 0; i < count; ++i)
            {
                AnimationMixerPlayable mixer = AnimationMixerPlayable.Create(graph, 2);
                graph.DestroyPlayable(mixer.GetHandle());
            }
        }

        // A small object allocated, count times.
        public static void AllocationLoop(int count)
        {
            object last = null;
            for (int i = 0; i < count; ++i)
                last = new FloatHolder();
            s_Kept = last;
        }

        public static HumanPoseHandler MakeHandler(Avatar avatar, Transform root)
        {
            return new HumanPoseHandler(avatar, root);
        }

        // The pose read, count times; the first muscle summed.
        public static float HumanPoseReadLoop(HumanPoseHandler handler, int count)
        {
            HumanPose pose = new HumanPose();
            float sum = 0;
            for (int i = 0; i < count; ++i)
            {
                handler.GetHumanPose(ref pose);
                sum += pose.muscles[0];
            }
            return sum;
        }
    }
}
