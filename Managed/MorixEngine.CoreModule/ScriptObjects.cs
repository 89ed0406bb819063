using System;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    public partial class GameObject
    {
        public GameObject() { Internal_CreateGameObject(this, null); }
        public GameObject(string name) { Internal_CreateGameObject(this, name); }

        // Null when the type cannot be added; the reason is logged.
        public Component AddComponent(Type componentType) { return Internal_AddComponentWithType(componentType); }
        public T AddComponent<T>() where T : Component { return AddComponent(typeof(T)) as T; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateGameObject(GameObject self, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern Component AddComponentInternal(string className);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Component Internal_AddComponentWithType(Type componentType);
    }

    // Calls of the behaviour's own methods by name, later and repeatedly; they survive disabling.
    public partial class MonoBehaviour
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Invoke(string methodName, float time);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InvokeRepeating(string methodName, float time, float repeatRate);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void CancelInvoke(string methodName);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsInvoking(string methodName);

        public void CancelInvoke() { Internal_CancelInvokeAll(); }
        public bool IsInvoking() { return Internal_IsInvokingAll(); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_CancelInvokeAll();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool Internal_IsInvokingAll();
    }

    public partial class ScriptableObject
    {
        // Every scriptable object's constructor: one made with "new" gets its native object here.
        public ScriptableObject() { Internal_CreateScriptableObject(this); }

        // By class name, "Namespace.Class" or "Class"; null after the logged reason.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern ScriptableObject CreateInstance(string className);
        public static ScriptableObject CreateInstance(Type type) { return CreateInstanceFromType(type); }
        public static T CreateInstance<T>() where T : ScriptableObject { return (T)CreateInstance(typeof(T)); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateScriptableObject(ScriptableObject self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern ScriptableObject CreateInstanceFromType(Type type);
    }
}
