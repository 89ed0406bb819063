using System.Runtime.CompilerServices;
using MorixEngine;

namespace Morix.Benchmarks
{
    public static class Calls
    {
        public static void Empty()
        {
        }

        public static string Text(int length)
        {
            return new string('m', length);
        }

        // An internal call that does nothing, the peer of the engine's calls from scripts.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void EmptyInternalCall();

        public static void EmptyInternalCalls(int count)
        {
            for (int i = 0; i < count; ++i)
                EmptyInternalCall();
        }

        public static float QuaternionSlerps(int count)
        {
            Quaternion a = new Quaternion(0.1f, 0.2f, 0.3f, 0.927f);
            Quaternion b = new Quaternion(-0.5f, 0.5f, 0.5f, 0.5f);
            float sum = 0f;
            for (int i = 0; i < count; ++i)
                sum += Quaternion.Slerp(a, b, 0.35f).w;
            return sum;
        }

        public static float RotateTowards(int count)
        {
            Vector3 current = new Vector3(1f, 0.5f, 0.25f);
            Vector3 target = new Vector3(-0.25f, 2f, 1f);
            float sum = 0f;
            for (int i = 0; i < count; ++i)
                sum += Vector3.RotateTowards(current, target, 0.1f, 0.5f).y;
            return sum;
        }

        public static float GetPositions(Transform transform, int count)
        {
            float sum = 0f;
            for (int i = 0; i < count; ++i)
                sum += transform.position.x;
            return sum;
        }

        public static int GetTransformComponents(GameObject gameObject, int count)
        {
            int found = 0;
            for (int i = 0; i < count; ++i)
                if (!ReferenceEquals(gameObject.GetComponent<Transform>(), null))
                    ++found;
            return found;
        }

        public static int GetTransforms(Component component, int count)
        {
            int found = 0;
            for (int i = 0; i < count; ++i)
                if (!ReferenceEquals(component.transform, null))
                    ++found;
            return found;
        }

        public static void SetPositions(Transform transform, int count)
        {
            Vector3 position = new Vector3(1f, 2f, 3f);
            for (int i = 0; i < count; ++i)
            {
                position.x = i;
                transform.position = position;
            }
        }
    }
}
