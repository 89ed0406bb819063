using System;
using System.Collections;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // The base of what a coroutine may yield to say when it resumes. It has no fields, so the
    // fields of the classes derived from it begin right after the object header, where the
    // engine reads them.
    [StructLayout(LayoutKind.Sequential)]
    public class YieldInstruction
    {
    }

    // A running coroutine as scripts hold it: the first field is the engine's record of it.
    // The record stays allocated while this object lives; the finalizer hands it back.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Coroutine : YieldInstruction
    {
        internal IntPtr m_Ptr;

        private Coroutine()
        {
        }

        ~Coroutine()
        {
            ReleaseCoroutine(m_Ptr);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void ReleaseCoroutine(IntPtr ptr);
    }

    // Resumes the coroutine after the given time has passed, counted after Update.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class WaitForSeconds : YieldInstruction
    {
        internal float m_Seconds;

        public WaitForSeconds(float seconds)
        {
            m_Seconds = seconds;
        }
    }

    // Resumes the coroutine in the next fixed step, after physics.
    public sealed class WaitForFixedUpdate : YieldInstruction
    {
    }

    // Resumes the coroutine after the frame has been rendered.
    public sealed class WaitForEndOfFrame : YieldInstruction
    {
    }

    // What the engine calls to step coroutines and to call script members by name.
    internal static class SetupCoroutine
    {
        // Writes MoveNext's answer into the bool at the address; an exception reaches the caller.
        internal static unsafe void InvokeMoveNext(IEnumerator enumerator, IntPtr returnValueAddress)
        {
            if (returnValueAddress == IntPtr.Zero)
                throw new ArgumentException("Return value address cannot be 0.", "returnValueAddress");
            *(bool*)returnValueAddress = enumerator.MoveNext();
        }

        // The named member of the behaviour called with the argument, its own conversions applied.
        internal static object InvokeMember(object behaviour, string name, object variable)
        {
            object[] arguments = null;
            if (variable != null)
                arguments = new object[] { variable };
            const BindingFlags flags = BindingFlags.InvokeMethod | BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic;
            return behaviour.GetType().InvokeMember(name, flags, null, behaviour, arguments, null, null, null);
        }
    }
}
