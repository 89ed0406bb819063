using System;
using System.Collections;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    public partial class MonoBehaviour
    {
        // Calls of the behaviour's own methods by name, later and repeatedly; they survive
        // disabling.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Invoke(string methodName, float time);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InvokeRepeating(string methodName, float time, float repeatRate);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void CancelInvoke(string methodName);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsInvoking(string methodName);

        public void CancelInvoke() { Internal_CancelInvokeAll(); }
        public bool IsInvoking() { return Internal_IsInvokingAll(); }

        // Coroutines run while the game object is active: a start on an inactive one is refused
        // with a logged error and answers null, as does a method that is not found.
        public Coroutine StartCoroutine(string methodName) { return StartCoroutine(methodName, null); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Coroutine StartCoroutine(string methodName, object value);
        public Coroutine StartCoroutine(IEnumerator routine) { return StartCoroutine_Auto_Internal(routine); }
        [Obsolete("Use StartCoroutine(IEnumerator).")]
        public Coroutine StartCoroutine_Auto(IEnumerator routine) { return StartCoroutine_Auto_Internal(routine); }

        // Stops the first coroutine started by that method name, enumerator or start.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void StopCoroutine(string methodName);
        public void StopCoroutine(IEnumerator routine) { StopCoroutineViaEnumerator_Auto(routine); }
        public void StopCoroutine(Coroutine routine) { StopCoroutine_Auto(routine); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void StopAllCoroutines();

        public extern bool useGUILayout { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_CancelInvokeAll();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool Internal_IsInvokingAll();
        [MethodImpl(MethodImplOptions.InternalCall)] extern Coroutine StartCoroutine_Auto_Internal(IEnumerator routine);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void StopCoroutineViaEnumerator_Auto(IEnumerator routine);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void StopCoroutine_Auto(Coroutine routine);
        // The class name of the behaviour's script.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetScriptClassName();
    }
}
