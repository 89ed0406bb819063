using System.Threading;
using MorixEngine;

namespace Morix.Tests
{
    // Work posted to the main thread's synchronization context from another thread.
    public static class PostedWork
    {
        static string ran = "";

        public static bool HasEngineContext()
        {
            return SynchronizationContext.Current is MorixSynchronizationContext;
        }

        public static void PostFromWorker(string name)
        {
            SynchronizationContext context = SynchronizationContext.Current;
            Thread worker = new Thread(() => context.Post(state => ran += (string)state + ";", name));
            worker.Start();
            worker.Join();
        }

        public static string Ran()
        {
            return ran;
        }
    }
}
