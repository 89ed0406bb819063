using System;
using System.Collections;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // The space a move or turn is given in.
    public enum Space
    {
        World = 0,
        Self = 1,
    }

    // The placement of a game object: position, rotation and scale relative to its parent,
    // and its place among the parent's children. Angles are degrees unless a method says
    // radians. Enumerating a transform walks its children.
    public partial class Transform : IEnumerable
    {
        const int kDefaultRotationOrder = 4; // z, then x, then y

        public Vector3 position
        {
            get { Vector3 value; INTERNAL_get_position(out value); return value; }
            set { INTERNAL_set_position(ref value); }
        }

        public Vector3 localPosition
        {
            get { Vector3 value; INTERNAL_get_localPosition(out value); return value; }
            set { INTERNAL_set_localPosition(ref value); }
        }

        public Vector3 eulerAngles
        {
            get { return rotation.eulerAngles; }
            set { rotation = Quaternion.Euler(value); }
        }

        public Vector3 localEulerAngles
        {
            get { Vector3 value; INTERNAL_CALL_GetLocalEulerAngles(this, kDefaultRotationOrder, out value); return value; }
            set { INTERNAL_CALL_SetLocalEulerAngles(this, ref value, kDefaultRotationOrder); }
        }

        public Vector3 right
        {
            get { return rotation * Vector3.right; }
            set { rotation = Quaternion.FromToRotation(Vector3.right, value); }
        }

        public Vector3 up
        {
            get { return rotation * Vector3.up; }
            set { rotation = Quaternion.FromToRotation(Vector3.up, value); }
        }

        public Vector3 forward
        {
            get { return rotation * Vector3.forward; }
            set { rotation = Quaternion.LookRotation(value); }
        }

        public Quaternion rotation
        {
            get { Quaternion value; INTERNAL_get_rotation(out value); return value; }
            set { INTERNAL_set_rotation(ref value); }
        }

        // Stored normalised.
        public Quaternion localRotation
        {
            get { Quaternion value; INTERNAL_get_localRotation(out value); return value; }
            set { INTERNAL_set_localRotation(ref value); }
        }

        public Vector3 localScale
        {
            get { Vector3 value; INTERNAL_get_localScale(out value); return value; }
            set { INTERNAL_set_localScale(ref value); }
        }

        // Setting it keeps the world pose; a destroyed parent counts as none.
        public Transform parent
        {
            get { return parentInternal; }
            set { parentInternal = value; }
        }

        internal extern Transform parentInternal
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public void SetParent(Transform parent)
        {
            SetParent(parent, true);
        }

        // With worldPositionStays false the local values stay and the world pose follows the
        // new parent.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetParent(Transform parent, bool worldPositionStays);

        public Matrix4x4 worldToLocalMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_worldToLocalMatrix(out value); return value; }
        }

        public Matrix4x4 localToWorldMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_localToWorldMatrix(out value); return value; }
        }

        public void SetPositionAndRotation(Vector3 position, Quaternion rotation)
        {
            INTERNAL_CALL_SetPositionAndRotation(this, ref position, ref rotation);
        }

        public void Translate(Vector3 translation)
        {
            Translate(translation, Space.Self);
        }

        public void Translate(Vector3 translation, Space relativeTo)
        {
            if (relativeTo == Space.World)
                position += translation;
            else
                position += TransformDirection(translation);
        }

        public void Translate(float x, float y, float z)
        {
            Translate(new Vector3(x, y, z), Space.Self);
        }

        public void Rotate(Vector3 eulers)
        {
            Rotate(eulers, Space.Self);
        }

        public void Rotate(Vector3 eulers, Space relativeTo)
        {
            Quaternion turn = Quaternion.Euler(eulers);
            if (relativeTo == Space.Self)
            {
                localRotation = localRotation * turn;
            }
            else
            {
                Quaternion current = rotation;
                rotation = current * (Quaternion.Inverse(current) * turn * current);
            }
        }

        public void Rotate(float xAngle, float yAngle, float zAngle)
        {
            Rotate(new Vector3(xAngle, yAngle, zAngle), Space.Self);
        }

        // Degrees about the world axis through the point; position and rotation both turn.
        public void RotateAround(Vector3 point, Vector3 axis, float angle)
        {
            Vector3 offset = position - point;
            position = point + Quaternion.AngleAxis(angle, axis) * offset;
            INTERNAL_CALL_RotateAroundInternal(this, ref axis, angle * Mathf.Deg2Rad);
        }

        // Radians about a world axis through the transform's own position.
        public void RotateAround(Vector3 axis, float angle)
        {
            INTERNAL_CALL_RotateAround(this, ref axis, angle);
        }

        // Radians about a local axis.
        public void RotateAroundLocal(Vector3 axis, float angle)
        {
            INTERNAL_CALL_RotateAroundLocal(this, ref axis, angle);
        }

        public void LookAt(Transform target)
        {
            if (target)
                LookAt(target.position, Vector3.up);
        }

        public void LookAt(Transform target, Vector3 worldUp)
        {
            if (target)
                LookAt(target.position, worldUp);
        }

        // A target at the transform's own position changes nothing.
        public void LookAt(Vector3 worldPosition, Vector3 worldUp)
        {
            INTERNAL_CALL_LookAt(this, ref worldPosition, ref worldUp);
        }

        public void LookAt(Vector3 worldPosition)
        {
            LookAt(worldPosition, Vector3.up);
        }

        public Vector3 TransformDirection(Vector3 direction)
        {
            Vector3 result;
            INTERNAL_CALL_TransformDirection(this, ref direction, out result);
            return result;
        }

        public Vector3 InverseTransformDirection(Vector3 direction)
        {
            Vector3 result;
            INTERNAL_CALL_InverseTransformDirection(this, ref direction, out result);
            return result;
        }

        public Vector3 TransformVector(Vector3 vector)
        {
            Vector3 result;
            INTERNAL_CALL_TransformVector(this, ref vector, out result);
            return result;
        }

        public Vector3 InverseTransformVector(Vector3 vector)
        {
            Vector3 result;
            INTERNAL_CALL_InverseTransformVector(this, ref vector, out result);
            return result;
        }

        public Vector3 TransformPoint(Vector3 point)
        {
            Vector3 result;
            INTERNAL_CALL_TransformPoint(this, ref point, out result);
            return result;
        }

        public Vector3 TransformPoint(float x, float y, float z)
        {
            return TransformPoint(new Vector3(x, y, z));
        }

        public Vector3 InverseTransformPoint(Vector3 point)
        {
            Vector3 result;
            INTERNAL_CALL_InverseTransformPoint(this, ref point, out result);
            return result;
        }

        public Vector3 InverseTransformPoint(float x, float y, float z)
        {
            return InverseTransformPoint(new Vector3(x, y, z));
        }

        // The top-most ancestor; the transform itself for a root.
        public extern Transform root
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern int childCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Every child becomes a root, keeping its world pose. A child that cannot move right
        // now (its parent being activated or destroyed) ends the call and the rest stay.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DetachChildren();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetAsFirstSibling();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetAsLastSibling();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetSiblingIndex(int index);

        // 0 for a root.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetSiblingIndex();

        // A path of names separated by "/" below this transform ("" is the transform itself);
        // null when nothing matches.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Transform Find(string name);

        public Vector3 lossyScale
        {
            get { Vector3 value; INTERNAL_get_lossyScale(out value); return value; }
        }

        // True for the transform itself and its ancestors; a null parent throws.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsChildOf(Transform parent);

        public extern bool hasChanged
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // An index outside the children throws a MorixException.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Transform GetChild(int index);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetChildCount();

        // The slots of the hierarchy's storage; never below hierarchyCount.
        public extern int hierarchyCapacity
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern int hierarchyCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public IEnumerator GetEnumerator()
        {
            return new ChildEnumerator(this);
        }

        sealed class ChildEnumerator : IEnumerator
        {
            readonly Transform m_Outer;
            int m_Current = -1;

            internal ChildEnumerator(Transform outer)
            {
                m_Outer = outer;
            }

            public object Current { get { return m_Outer.GetChild(m_Current); } }

            public bool MoveNext()
            {
                return ++m_Current < m_Outer.childCount;
            }

            public void Reset()
            {
                m_Current = -1;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_position(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_position(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localPosition(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetLocalEulerAngles(Transform self, int order, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetLocalEulerAngles(Transform self, ref Vector3 euler, int order);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_rotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_rotation(ref Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localRotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localRotation(ref Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localScale(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localScale(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_worldToLocalMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localToWorldMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetPositionAndRotation(Transform self, ref Vector3 position, ref Quaternion rotation);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_RotateAroundInternal(Transform self, ref Vector3 axis, float angle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_LookAt(Transform self, ref Vector3 worldPosition, ref Vector3 worldUp);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_TransformDirection(Transform self, ref Vector3 direction, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_InverseTransformDirection(Transform self, ref Vector3 direction, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_TransformVector(Transform self, ref Vector3 vector, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_InverseTransformVector(Transform self, ref Vector3 vector, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_TransformPoint(Transform self, ref Vector3 point, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_InverseTransformPoint(Transform self, ref Vector3 point, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_lossyScale(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_RotateAround(Transform self, ref Vector3 axis, float angle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_RotateAroundLocal(Transform self, ref Vector3 axis, float angle);
    }
}
