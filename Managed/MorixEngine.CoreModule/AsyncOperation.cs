using System;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // A task that finishes after the call that started it (scene loads and unloads, and later
    // bundle and resource requests). The first field is the engine's record of the task; a
    // coroutine that yields the operation resumes when it completes.
    [StructLayout(LayoutKind.Sequential)]
    public class AsyncOperation : YieldInstruction
    {
        internal IntPtr m_Ptr;

        internal void InvokeCompletionEvent()
        {
        }
    }
}
