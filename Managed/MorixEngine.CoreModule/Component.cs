using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // Accepted by the message sends; a message without a receiver is silent either way.
    public enum SendMessageOptions
    {
        RequireReceiver = 0,
        DontRequireReceiver = 1,
    }

    // The slot GetComponent<T> gives the engine: the engine is handed the address of the field
    // behind the result and writes the result one pointer before it.
    [StructLayout(LayoutKind.Sequential)]
    internal struct CastHelper<T>
    {
        public T t;
        public IntPtr onePointerFurtherThanT;
    }

    // A part of a game object. The lookups and messages go through its game object; on a
    // component without one they throw NullReferenceException (transform: MorixException).
    public partial class Component
    {
        public extern GameObject gameObject { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Transform transform { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public string tag
        {
            get { return gameObject.tag; }
            set { gameObject.tag = value; }
        }

        public bool CompareTag(string tag) { return gameObject.CompareTag(tag); }

        public Component GetComponent(Type type) { return gameObject.GetComponent(type); }

        public unsafe T GetComponent<T>()
        {
            CastHelper<T> castHelper = new CastHelper<T>();
            GetComponentFastPath(typeof(T), new IntPtr(&castHelper.onePointerFurtherThanT));
            return castHelper.t;
        }

        // By engine class name, else by script class name.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Component GetComponent(string type);

        public Component GetComponentInChildren(Type t) { return gameObject.GetComponentInChildren(t); }
        public Component GetComponentInChildren(Type t, bool includeInactive) { return gameObject.GetComponentInChildren(t, includeInactive); }
        public T GetComponentInChildren<T>() { return gameObject.GetComponentInChildren<T>(); }
        public T GetComponentInChildren<T>(bool includeInactive) { return gameObject.GetComponentInChildren<T>(includeInactive); }
        public Component GetComponentInParent(Type t) { return gameObject.GetComponentInParent(t); }
        public T GetComponentInParent<T>() { return gameObject.GetComponentInParent<T>(); }

        public Component[] GetComponents(Type type) { return gameObject.GetComponents(type); }
        public T[] GetComponents<T>() { return gameObject.GetComponents<T>(); }
        public void GetComponents(Type type, List<Component> results) { GetComponentsForListInternal(type, results); }
        public void GetComponents<T>(List<T> results) { GetComponentsForListInternal(typeof(T), results); }
        public Component[] GetComponentsInChildren(Type t) { return gameObject.GetComponentsInChildren(t); }
        public Component[] GetComponentsInChildren(Type t, bool includeInactive) { return gameObject.GetComponentsInChildren(t, includeInactive); }
        public T[] GetComponentsInChildren<T>() { return gameObject.GetComponentsInChildren<T>(); }
        public T[] GetComponentsInChildren<T>(bool includeInactive) { return gameObject.GetComponentsInChildren<T>(includeInactive); }
        public void GetComponentsInChildren<T>(bool includeInactive, List<T> result) { gameObject.GetComponentsInChildren<T>(includeInactive, result); }
        public void GetComponentsInChildren<T>(List<T> results) { gameObject.GetComponentsInChildren<T>(results); }
        public Component[] GetComponentsInParent(Type t) { return gameObject.GetComponentsInParent(t); }
        public Component[] GetComponentsInParent(Type t, bool includeInactive) { return gameObject.GetComponentsInParent(t, includeInactive); }
        public T[] GetComponentsInParent<T>() { return gameObject.GetComponentsInParent<T>(); }
        public T[] GetComponentsInParent<T>(bool includeInactive) { return gameObject.GetComponentsInParent<T>(includeInactive); }
        public void GetComponentsInParent<T>(bool includeInactive, List<T> results) { gameObject.GetComponentsInParent<T>(includeInactive, results); }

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

        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetComponentFastPath(Type type, IntPtr oneFurtherThanResultValue);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetComponentsForListInternal(Type searchType, object resultList);
    }

    // A component that can be switched off: it runs its updates while it is enabled on a game
    // object active in the hierarchy.
    public partial class Behaviour
    {
        public extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool isActiveAndEnabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
