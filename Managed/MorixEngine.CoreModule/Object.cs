using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // The engine's hide flags as scripts set them (the native object keeps the low seven bits).
    [Flags]
    public enum HideFlags
    {
        None = 0,
        DontUnloadWithScene = 4,
        GeneratedPrefab = 8,
        DontUnloadUnusedAsset = 32,
        NotAllowedToDestroy = 64,
        HideAndDontSave = 61,
    }

    // The base of every managed wrapper of an engine object. The native object's pointer is
    // the first field, so it lies right after the object header, where the engine reads and
    // writes it; it is zero once the native object is gone. Calls on such an object throw
    // NullReferenceException, but for Destroy, DestroyImmediate, ToString and
    // DontDestroyOnLoad, which take any object.
    [StructLayout(LayoutKind.Sequential)]
    public class Object
    {
        internal IntPtr m_CachedPtr;

        // Where the instance ID lies in every native object, asked once.
        static int s_OffsetOfInstanceIDInCPlusPlusObject = -1;

        public override bool Equals(object other)
        {
            Object otherObject = other as Object;
            return otherObject != null && otherObject.m_CachedPtr == m_CachedPtr;
        }

        public override int GetHashCode()
        {
            return m_CachedPtr.GetHashCode();
        }

        public static implicit operator bool(Object exists)
        {
            return !ReferenceEquals(exists, null) && exists.m_CachedPtr != IntPtr.Zero;
        }

        // Read from the native object in place; 0 once it is gone.
        public unsafe int GetInstanceID()
        {
            if (m_CachedPtr == IntPtr.Zero)
                return 0;
            if (s_OffsetOfInstanceIDInCPlusPlusObject == -1)
                s_OffsetOfInstanceIDInCPlusPlusObject = GetOffsetOfInstanceIDInCPlusPlusObject();
            return *(int*)((byte*)m_CachedPtr.ToPointer() + s_OffsetOfInstanceIDInCPlusPlusObject);
        }

        public extern string name { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern HideFlags hideFlags { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // "<name> (<type>)", or "null" once the object is gone.
        public override string ToString() { return ToString(this); }

        // Destroyed once the delay in seconds has passed; a game object goes with its components
        // and children.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Destroy(Object obj, float t);
        public static void Destroy(Object obj) { Destroy(obj, 0.0f); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DestroyObject(Object obj, float t);
        public static void DestroyObject(Object obj) { DestroyObject(obj, 0.0f); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DestroyImmediate(Object obj, bool allowDestroyingAssets);
        public static void DestroyImmediate(Object obj) { DestroyImmediate(obj, false); }

        // The active objects of the loaded scenes; the "IncludingAssets" form lists assets too.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Object[] FindObjectsOfType(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Object[] FindSceneObjectsOfType(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Object[] FindObjectsOfTypeIncludingAssets(Type type);

        public static T[] FindObjectsOfType<T>() where T : Object
        {
            Object[] found = FindObjectsOfType(typeof(T));
            if (found == null)
                return null;
            T[] typed = new T[found.Length];
            for (int i = 0; i < found.Length; ++i)
                typed[i] = (T)found[i];
            return typed;
        }

        public static Object FindObjectOfType(Type type)
        {
            Object[] found = FindObjectsOfType(type);
            return found != null && found.Length > 0 ? found[0] : null;
        }

        public static T FindObjectOfType<T>() where T : Object { return (T)FindObjectOfType(typeof(T)); }

        // Kept across single-mode scene loads.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DontDestroyOnLoad(Object target);

        // A copy of the object; of a component, the copy of it on a copy of its game object's
        // whole hierarchy. Null (no parent) leaves the copy at the root.
        public static Object Instantiate(Object original) { return Internal_CloneSingle(original); }
        public static Object Instantiate(Object original, Transform parent) { return Instantiate(original, parent, false); }
        public static Object Instantiate(Object original, Transform parent, bool instantiateInWorldSpace)
        {
            if (ReferenceEquals(parent, null))
                return Internal_CloneSingle(original);
            return Internal_CloneSingleWithParent(original, parent, instantiateInWorldSpace);
        }
        public static Object Instantiate(Object original, Vector3 position, Quaternion rotation)
        {
            return INTERNAL_CALL_Internal_InstantiateSingle(original, ref position, ref rotation);
        }
        public static Object Instantiate(Object original, Vector3 position, Quaternion rotation, Transform parent)
        {
            if (ReferenceEquals(parent, null))
                return INTERNAL_CALL_Internal_InstantiateSingle(original, ref position, ref rotation);
            return INTERNAL_CALL_Internal_InstantiateSingleWithParent(original, parent, ref position, ref rotation);
        }
        public static T Instantiate<T>(T original) where T : Object { return (T)Instantiate((Object)original); }
        public static T Instantiate<T>(T original, Transform parent) where T : Object { return (T)Instantiate((Object)original, parent, false); }
        public static T Instantiate<T>(T original, Transform parent, bool worldPositionStays) where T : Object
        {
            return (T)Instantiate((Object)original, parent, worldPositionStays);
        }
        public static T Instantiate<T>(T original, Vector3 position, Quaternion rotation) where T : Object
        {
            return (T)Instantiate((Object)original, position, rotation);
        }
        public static T Instantiate<T>(T original, Vector3 position, Quaternion rotation, Transform parent) where T : Object
        {
            return (T)Instantiate((Object)original, position, rotation, parent);
        }

        // Loaded, or in a file the engine can load it from.
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool DoesObjectWithInstanceIDExist(int instanceID);
        // Throws InvalidOperationException on any thread but the main thread.
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void EnsureRunningOnMainThread();

        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetOffsetOfInstanceIDInCPlusPlusObject();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string ToString(Object obj);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Object Internal_CloneSingle(Object data);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Object Internal_CloneSingleWithParent(Object data, Transform parent, bool worldPositionStays);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Object INTERNAL_CALL_Internal_InstantiateSingle(Object data, ref Vector3 pos, ref Quaternion rot);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Object INTERNAL_CALL_Internal_InstantiateSingleWithParent(Object data, Transform parent, ref Vector3 pos, ref Quaternion rot);
    }
}
