// The Animator's script calls in loops, beside the plain managed work they are measured against.
using MorixEngine;

namespace Morix.Benchmarks
{
    public class FloatHolder
    {
        public float value;
    }

    public static class Animators
    {
        public static void SetFloatLoop(Animator animator, int id, int count)
        {
            for (int i = 0; i < count; ++i)
                animator.SetFloat(id, i);
        }

        public static void FieldStoreLoop(FloatHolder holder, int count)
        {
            for (int i = 0; i < count; ++i)
                holder.value = i;
        }

        public static int StateInfoLoop(Animator animator, int count)
        {
            int sum = 0;
            for (int i = 0; i < count; ++i)
                sum += animator.GetCurrentAnimatorStateInfo(0).fullPathHash;
            return sum;
        }
    }
}
