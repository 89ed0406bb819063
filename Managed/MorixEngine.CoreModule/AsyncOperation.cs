using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // A task the engine finishes later: a scene load or unload, a resources load, an
    // unused-asset collection; a coroutine that yields it resumes when it completes. The
    // engine's operation is the first field, right after the object header, where the engine
    // writes it; the engine keeps this object alive until the task completes, then raises
    // completed once.
    [StructLayout(LayoutKind.Sequential)]
    public class AsyncOperation : YieldInstruction
    {
        internal IntPtr m_Ptr;
        Action<AsyncOperation> m_CompleteCallback;

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalDestroy();

        ~AsyncOperation()
        {
            InternalDestroy();
        }

        public extern bool isDone { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float progress { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int priority
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool allowSceneActivation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // A handler added after completion runs at once.
        public event Action<AsyncOperation> completed
        {
            add
            {
                if (isDone)
                    value(this);
                else
                    m_CompleteCallback += value;
            }
            remove
            {
                m_CompleteCallback -= value;
            }
        }

        // Called by the engine once, when the task completes.
        internal void InvokeCompletionEvent()
        {
            Action<AsyncOperation> callback = m_CompleteCallback;
            m_CompleteCallback = null;
            if (callback != null)
                callback(this);
        }
    }
}
