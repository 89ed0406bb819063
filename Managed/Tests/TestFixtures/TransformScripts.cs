using System;
using MorixEngine;

namespace Morix.Tests
{
    // Scripts moving, parenting and querying transforms the test made.
    public static class TransformScripts
    {
        // Where a script puts what it reads only to see whether the read throws.
        public static object LastRead;

        static float[] Join(params object[] values)
        {
            System.Collections.Generic.List<float> flat = new System.Collections.Generic.List<float>();
            foreach (object value in values)
            {
                if (value is Vector3)
                {
                    Vector3 v = (Vector3)value;
                    flat.Add(v.x);
                    flat.Add(v.y);
                    flat.Add(v.z);
                }
                else if (value is Quaternion)
                {
                    Quaternion q = (Quaternion)value;
                    flat.Add(q.x);
                    flat.Add(q.y);
                    flat.Add(q.z);
                    flat.Add(q.w);
                }
                else if (value is Matrix4x4)
                {
                    Matrix4x4 m = (Matrix4x4)value;
                    for (int i = 0; i < 16; ++i)
                        flat.Add(m[i]);
                }
            }
            return flat.ToArray();
        }

        // position, localPosition, rotation, localRotation, localScale, lossyScale,
        // localEulerAngles, localToWorldMatrix, worldToLocalMatrix.
        public static float[] Pose(Transform t)
        {
            return Join(t.position, t.localPosition, t.rotation, t.localRotation, t.localScale, t.lossyScale, t.localEulerAngles,
                        t.localToWorldMatrix, t.worldToLocalMatrix);
        }

        // TransformPoint, InverseTransformPoint, TransformDirection, InverseTransformDirection,
        // TransformVector and InverseTransformVector of one vector.
        public static float[] Conversions(Transform t, Vector3 v)
        {
            return Join(t.TransformPoint(v), t.InverseTransformPoint(v), t.TransformDirection(v), t.InverseTransformDirection(v),
                        t.TransformVector(v), t.InverseTransformVector(v));
        }

        public static void SetLocal(Transform t, Vector3 position, Quaternion rotation, Vector3 scale)
        {
            t.localPosition = position;
            t.localRotation = rotation;
            t.localScale = scale;
        }

        public static void SetWorld(Transform t, Vector3 position, Quaternion rotation)
        {
            t.position = position;
            t.rotation = rotation;
        }

        public static void SetPositionAndRotation(Transform t, Vector3 position, Quaternion rotation) { t.SetPositionAndRotation(position, rotation); }
        public static void SetLocalEulerAngles(Transform t, Vector3 degrees) { t.localEulerAngles = degrees; }
        public static void RotateAroundLocal(Transform t, Vector3 axis, float radians) { t.RotateAroundLocal(axis, radians); }
        public static void RotateAroundAxis(Transform t, Vector3 axis, float radians) { t.RotateAround(axis, radians); }
        public static void RotateAroundPoint(Transform t, Vector3 point, Vector3 axis, float degrees) { t.RotateAround(point, axis, degrees); }
        public static void LookAt(Transform t, Vector3 target, Vector3 up) { t.LookAt(target, up); }
        public static void SetParent(Transform t, Transform parent, bool worldPositionStays) { t.SetParent(parent, worldPositionStays); }
        public static void SetParentProperty(Transform t, Transform parent) { t.parent = parent; }
        public static Transform Parent(Transform t) { return t.parent; }
        public static Transform Root(Transform t) { return t.root; }
        public static Transform Find(Transform t, string path) { return t.Find(path); }
        public static void DetachChildren(Transform t) { t.DetachChildren(); }
        public static void SetSiblingIndex(Transform t, int index) { t.SetSiblingIndex(index); }
        public static void SetAsFirstSibling(Transform t) { t.SetAsFirstSibling(); }
        public static void SetAsLastSibling(Transform t) { t.SetAsLastSibling(); }
        public static void SetHierarchyCapacity(Transform t, int capacity) { t.hierarchyCapacity = capacity; }
        public static void SetHasChanged(Transform t, bool value) { t.hasChanged = value; }

        // childCount, GetChildCount, sibling index, hierarchyCount, hierarchyCapacity, hasChanged (0/1).
        public static int[] Counts(Transform t)
        {
            return new int[] { t.childCount, t.GetChildCount(), t.GetSiblingIndex(), t.hierarchyCount, t.hierarchyCapacity, t.hasChanged ? 1 : 0 };
        }

        // The children by GetChild and by enumerating, which must agree.
        public static Transform[] Children(Transform t)
        {
            Transform[] children = new Transform[t.childCount];
            int i = 0;
            foreach (Transform child in t)
            {
                if (child != t.GetChild(i))
                    throw new InvalidOperationException("the enumerator and GetChild disagree");
                children[i++] = child;
            }
            return children;
        }

        public static string GetChild(Transform t, int index)
        {
            return Outcome.Of(() => t.GetChild(index));
        }

        public static string IsChildOf(Transform t, Transform parent)
        {
            return Outcome.Value(() => t.IsChildOf(parent));
        }

        // Every call on a destroyed (or null) transform throws before doing anything.
        public static string CallsOnDeadTransform(Transform t, Transform other)
        {
            return string.Join("; ", new string[] {
                Outcome.Of(() => LastRead = t.position),
                Outcome.Of(() => t.position = Vector3.one),
                Outcome.Of(() => t.SetParent(other, true)),
                Outcome.Of(() => t.LookAt(Vector3.one, Vector3.up)),
                Outcome.Of(() => t.DetachChildren()),
                Outcome.Of(() => t.GetChild(0)),
                Outcome.Of(() => t.IsChildOf(null)),
                Outcome.Of(() => t.Find("x")),
                Outcome.Of(() => t.hierarchyCapacity = 1),
                Outcome.Of(() => other.SetParent(t, false)),
            });
        }
    }
}
