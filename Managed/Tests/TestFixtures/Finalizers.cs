using System;
using System.Threading;

namespace Morix.Tests
{
    // Collections whose queued finalizers have run. After running them the runtime's finalizer
    // thread takes the collector's lock once more on its way back to sleep: a collection begun
    // right then never ends under the thread sanitizer, which holds the stop signal back from a
    // thread waiting for a lock, so the fixtures give it a moment to get there.
    static class Finalizers
    {
        public static void WaitForPending()
        {
            GC.WaitForPendingFinalizers();
            Thread.Sleep(20);
        }

        public static void CollectAndWait()
        {
            GC.Collect();
            WaitForPending();
        }
    }
}
