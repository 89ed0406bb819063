using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // A rig's description: its skeleton, default poses and, for a humanoid, its human bones and
    // muscles. Human bone indices are in the public order of HumanTrait.
    public class Avatar : NamedObject
    {
        private Avatar()
        {
        }

        public extern bool isValid { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isHuman { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void SetMuscleMinMax(int muscleId, float min, float max);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void SetParameter(int parameterId, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern float GetAxisLength(int humanId);

        internal Quaternion GetPreRotation(int humanId)
        {
            Quaternion value;
            INTERNAL_CALL_GetPreRotation(this, humanId, out value);
            return value;
        }

        internal Quaternion GetPostRotation(int humanId)
        {
            Quaternion value;
            INTERNAL_CALL_GetPostRotation(this, humanId, out value);
            return value;
        }

        internal Quaternion GetZYRoll(int humanId, Vector3 uvw)
        {
            Quaternion value;
            INTERNAL_CALL_GetZYRoll(this, humanId, ref uvw, out value);
            return value;
        }

        internal Quaternion GetZYPostQ(int humanId, Quaternion parentQ, Quaternion q)
        {
            Quaternion value;
            INTERNAL_CALL_GetZYPostQ(this, humanId, ref parentQ, ref q, out value);
            return value;
        }

        internal Vector3 GetLimitSign(int humanId)
        {
            Vector3 value;
            INTERNAL_CALL_GetLimitSign(this, humanId, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetPreRotation(Avatar self, int humanId, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetPostRotation(Avatar self, int humanId, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetZYRoll(Avatar self, int humanId, ref Vector3 uvw, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetZYPostQ(Avatar self, int humanId, ref Quaternion parentQ, ref Quaternion q, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetLimitSign(Avatar self, int humanId, out Vector3 value);
    }

    // The human body's 55 bones (public order) and 95 muscles.
    public static class HumanTrait
    {
        public static extern int MuscleCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int BoneCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int RequiredBoneCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string[] MuscleName { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string[] BoneName { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int MuscleFromBone(int i, int dofIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int BoneFromMuscle(int i);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool RequiredBone(int i);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetParentBone(int i);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetMuscleDefaultMin(int i);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetMuscleDefaultMax(int i);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool HasCollider(Avatar avatar, int i);
    }

    // Avatars built at run time from a game object's hierarchy.
    public static class AvatarBuilder
    {
        public static Avatar BuildHumanAvatar(GameObject go, HumanDescription humanDescription)
        {
            return INTERNAL_CALL_BuildHumanAvatarMono(go, ref humanDescription);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Avatar BuildGenericAvatar(GameObject go, string rootMotionTransformName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Avatar INTERNAL_CALL_BuildHumanAvatarMono(GameObject go, ref HumanDescription monoHumanDescription);
    }
}
