using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using MorixEngine.SceneManagement;

namespace MorixEngine
{
    // The built-in shapes of CreatePrimitive.
    public enum PrimitiveType
    {
        Sphere = 0,
        Capsule = 1,
        Cylinder = 2,
        Cube = 3,
        Plane = 4,
        Quad = 5,
    }

    public partial class GameObject
    {
        public GameObject() { Internal_CreateGameObject(this, null); }
        public GameObject(string name) { Internal_CreateGameObject(this, name); }
        public GameObject(string name, params Type[] components)
        {
            Internal_CreateGameObject(this, name);
            foreach (Type component in components)
                AddComponent(component);
        }

        // Null for a kind outside the six.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern GameObject CreatePrimitive(PrimitiveType type);

        public extern Transform transform { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // The scene of the game object's hierarchy; no scene (handle 0) without one.
        public Scene scene
        {
            get
            {
                Scene value;
                INTERNAL_get_scene(out value);
                return value;
            }
        }

        // 0 to 31; other values are refused with a logged error.
        public extern int layer { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool activeSelf { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool activeInHierarchy { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [Obsolete("Use activeSelf, activeInHierarchy and SetActive.")]
        public extern bool active { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetActive(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetActiveRecursively(bool state);
        // Always false: the player batches nothing statically.
        public extern bool isStatic { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool isStaticBatchable { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // An undefined tag name is refused with a logged error (set, CompareTag) or thrown (the finds).
        public extern string tag { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool CompareTag(string tag);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern GameObject FindGameObjectWithTag(string tag);
        public static GameObject FindWithTag(string tag) { return FindGameObjectWithTag(tag); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern GameObject[] FindGameObjectsWithTag(string tag);
        // By hierarchy path ("Root/Child"); null when nothing is there.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern GameObject Find(string name);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern Component GetComponent(Type type);

        public unsafe T GetComponent<T>()
        {
            CastHelper<T> castHelper = new CastHelper<T>();
            GetComponentFastPath(typeof(T), new IntPtr(&castHelper.onePointerFurtherThanT));
            return castHelper.t;
        }

        // By engine class name, else by script class name.
        public Component GetComponent(string type) { return GetComponentByName(type); }

        public Component GetComponentInChildren(Type type) { return GetComponentInChildren(type, false); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Component GetComponentInChildren(Type type, bool includeInactive);
        public T GetComponentInChildren<T>() { return GetComponentInChildren<T>(false); }
        public T GetComponentInChildren<T>(bool includeInactive) { return (T)(object)GetComponentInChildren(typeof(T), includeInactive); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Component GetComponentInParent(Type type);
        public T GetComponentInParent<T>() { return (T)(object)GetComponentInParent(typeof(T)); }

        public Component[] GetComponents(Type type) { return (Component[])GetComponentsInternal(type, false, false, true, false, null); }
        public T[] GetComponents<T>() { return (T[])GetComponentsInternal(typeof(T), true, false, true, false, null); }
        public void GetComponents(Type type, List<Component> results) { GetComponentsInternal(type, false, false, true, false, results); }
        public void GetComponents<T>(List<T> results) { GetComponentsInternal(typeof(T), true, false, true, false, results); }

        public Component[] GetComponentsInChildren(Type type) { return GetComponentsInChildren(type, false); }
        public Component[] GetComponentsInChildren(Type type, bool includeInactive)
        {
            return (Component[])GetComponentsInternal(type, false, true, includeInactive, false, null);
        }
        public T[] GetComponentsInChildren<T>() { return GetComponentsInChildren<T>(false); }
        public T[] GetComponentsInChildren<T>(bool includeInactive) { return (T[])GetComponentsInternal(typeof(T), true, true, includeInactive, false, null); }
        public void GetComponentsInChildren<T>(List<T> results) { GetComponentsInChildren<T>(false, results); }
        public void GetComponentsInChildren<T>(bool includeInactive, List<T> results) { GetComponentsInternal(typeof(T), true, true, includeInactive, false, results); }

        public Component[] GetComponentsInParent(Type type) { return GetComponentsInParent(type, false); }
        public Component[] GetComponentsInParent(Type type, bool includeInactive)
        {
            return (Component[])GetComponentsInternal(type, false, true, includeInactive, true, null);
        }
        public T[] GetComponentsInParent<T>() { return GetComponentsInParent<T>(false); }
        public T[] GetComponentsInParent<T>(bool includeInactive) { return (T[])GetComponentsInternal(typeof(T), true, true, includeInactive, true, null); }
        public void GetComponentsInParent<T>(bool includeInactive, List<T> results) { GetComponentsInternal(typeof(T), true, true, includeInactive, true, results); }

        // Null when the type cannot be added; the reason is logged.
        public Component AddComponent(Type componentType) { return Internal_AddComponentWithType(componentType); }
        public T AddComponent<T>() where T : Component { return AddComponent(typeof(T)) as T; }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SendMessage(string methodName, object value, SendMessageOptions options);
        public void SendMessage(string methodName) { SendMessage(methodName, null, SendMessageOptions.RequireReceiver); }
        public void SendMessage(string methodName, object value) { SendMessage(methodName, value, SendMessageOptions.RequireReceiver); }
        public void SendMessage(string methodName, SendMessageOptions options) { SendMessage(methodName, null, options); }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SendMessageUpwards(string methodName, object value, SendMessageOptions options);
        public void SendMessageUpwards(string methodName) { SendMessageUpwards(methodName, null, SendMessageOptions.RequireReceiver); }
        public void SendMessageUpwards(string methodName, object value) { SendMessageUpwards(methodName, value, SendMessageOptions.RequireReceiver); }
        public void SendMessageUpwards(string methodName, SendMessageOptions options) { SendMessageUpwards(methodName, null, options); }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void BroadcastMessage(string methodName, object parameter, SendMessageOptions options);
        public void BroadcastMessage(string methodName) { BroadcastMessage(methodName, null, SendMessageOptions.RequireReceiver); }
        public void BroadcastMessage(string methodName, object parameter) { BroadcastMessage(methodName, parameter, SendMessageOptions.RequireReceiver); }
        public void BroadcastMessage(string methodName, SendMessageOptions options) { BroadcastMessage(methodName, null, options); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateGameObject(GameObject self, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_scene(out Scene value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetComponentFastPath(Type type, IntPtr oneFurtherThanResultValue);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Component GetComponentByName(string type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Array GetComponentsInternal(Type type, bool useSearchTypeAsArrayReturnType, bool recursive, bool includeInactive, bool reverse,
                                           object resultList);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern Component AddComponentInternal(string className);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Component Internal_AddComponentWithType(Type componentType);
    }
}
