using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // A human body's posture: where the body is and how it is turned, and its 95 muscle values.
    public struct HumanPose
    {
        public Vector3 bodyPosition;
        public Quaternion bodyRotation;
        public float[] muscles;

        internal void Init()
        {
            if (muscles == null || muscles.Length != HumanTrait.MuscleCount)
                muscles = new float[HumanTrait.MuscleCount];
        }
    }

    // Reads and writes the human pose of a humanoid hierarchy: the avatar's skeleton found under
    // the root transform. Its first field holds the native handler, null once disposed (or when
    // the avatar or root was missing), when the pose calls do nothing and answer false.
    [StructLayout(LayoutKind.Sequential)]
    public class HumanPoseHandler : IDisposable
    {
        internal IntPtr m_Ptr;

        public HumanPoseHandler(Avatar avatar, Transform root)
        {
            m_Ptr = IntPtr.Zero;
            Internal_HumanPoseHandler(avatar, root);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Dispose();

        public void GetHumanPose(ref HumanPose humanPose)
        {
            humanPose.Init();
            Internal_GetHumanPose(ref humanPose.bodyPosition, ref humanPose.bodyRotation, humanPose.muscles);
        }

        public void SetHumanPose(ref HumanPose humanPose)
        {
            humanPose.Init();
            Internal_SetHumanPose(ref humanPose.bodyPosition, ref humanPose.bodyRotation, humanPose.muscles);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_HumanPoseHandler(Avatar avatar, Transform root);

        internal bool Internal_GetHumanPose(ref Vector3 bodyPosition, ref Quaternion bodyRotation, float[] muscles)
        {
            return INTERNAL_CALL_Internal_GetHumanPose(this, out bodyPosition, out bodyRotation, muscles);
        }

        internal bool Internal_SetHumanPose(ref Vector3 bodyPosition, ref Quaternion bodyRotation, float[] muscles)
        {
            return INTERNAL_CALL_Internal_SetHumanPose(this, ref bodyPosition, ref bodyRotation, muscles);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool INTERNAL_CALL_Internal_GetHumanPose(HumanPoseHandler self, out Vector3 bodyPosition, out Quaternion bodyRotation, float[] muscles);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool INTERNAL_CALL_Internal_SetHumanPose(HumanPoseHandler self, ref Vector3 bodyPosition, ref Quaternion bodyRotation, float[] muscles);
    }
}
