using System;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // The body parts of a humanoid a mask switches, in the mask's order.
    public enum AvatarMaskBodyPart
    {
        Root = 0,
        Body = 1,
        Head = 2,
        LeftLeg = 3,
        RightLeg = 4,
        LeftArm = 5,
        RightArm = 6,
        LeftFingers = 7,
        RightFingers = 8,
        LeftFootIK = 9,
        RightFootIK = 10,
        LeftHandIK = 11,
        RightHandIK = 12,
        LastBodyPart = 13
    }

    // Which body parts and transforms an animation layer may drive.
    public sealed class AvatarMask : NamedObject
    {
        public AvatarMask()
        {
            Internal_CreateAvatarMask(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateAvatarMask(AvatarMask self);

        public extern bool hasFeetIK { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int transformCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool GetHumanoidBodyPartActive(AvatarMaskBodyPart index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetHumanoidBodyPartActive(AvatarMaskBodyPart index, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string GetTransformPath(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTransformPath(int index, string path);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool GetTransformActive(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTransformActive(int index, bool value);

        public void AddTransformPath(Transform transform)
        {
            AddTransformPath(transform, true);
        }

        public void AddTransformPath(Transform transform, bool recursive)
        {
            if (transform == null)
                throw new ArgumentNullException("transform");
            Internal_AddTransformPath(transform, recursive);
        }

        public void RemoveTransformPath(Transform transform)
        {
            RemoveTransformPath(transform, true);
        }

        public void RemoveTransformPath(Transform transform, bool recursive)
        {
            if (transform == null)
                throw new ArgumentNullException("transform");
            Internal_RemoveTransformPath(transform, recursive);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_AddTransformPath(Transform transform, bool recursive);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_RemoveTransformPath(Transform transform, bool recursive);
    }
}
