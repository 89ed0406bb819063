using System;
using System.Collections.Generic;
using System.Threading;

namespace MorixEngine
{
    // Continuations posted from any thread run on the main thread, when the engine calls
    // ExecuteTasks once per frame; Send from the main thread runs at once, from another thread
    // it waits for that frame.
    public sealed class MorixSynchronizationContext : SynchronizationContext
    {
        // A class, not a structure: its list then shares the core library's compiled list code
        // instead of having its own compiled at run time.
        sealed class WorkRequest
        {
            public SendOrPostCallback callback;
            public object state;
            public ManualResetEvent done;
        }

        readonly List<WorkRequest> queue;
        readonly int mainThreadId;

        MorixSynchronizationContext(int mainThreadId) : this(new List<WorkRequest>(), mainThreadId)
        {
        }

        MorixSynchronizationContext(List<WorkRequest> queue, int mainThreadId)
        {
            this.queue = queue;
            this.mainThreadId = mainThreadId;
        }

        public override void Send(SendOrPostCallback callback, object state)
        {
            if (Thread.CurrentThread.ManagedThreadId == mainThreadId)
            {
                callback(state);
                return;
            }
            using (ManualResetEvent done = new ManualResetEvent(false))
            {
                lock (queue)
                    queue.Add(new WorkRequest { callback = callback, state = state, done = done });
                done.WaitOne();
            }
        }

        public override void Post(SendOrPostCallback callback, object state)
        {
            lock (queue)
                queue.Add(new WorkRequest { callback = callback, state = state });
        }

        public override SynchronizationContext CreateCopy()
        {
            return new MorixSynchronizationContext(queue, mainThreadId);
        }

        void Exec()
        {
            WorkRequest[] work;
            lock (queue)
            {
                work = queue.ToArray();
                queue.Clear();
            }
            foreach (WorkRequest request in work)
            {
                try
                {
                    request.callback(request.state);
                }
                finally
                {
                    if (request.done != null)
                        request.done.Set();
                }
            }
        }

        // On the main thread, after the engine's assemblies are loaded.
        static void InitializeSynchronizationContext()
        {
            if (SynchronizationContext.Current == null)
                SynchronizationContext.SetSynchronizationContext(new MorixSynchronizationContext(Thread.CurrentThread.ManagedThreadId));
        }

        static void ExecuteTasks()
        {
            MorixSynchronizationContext context = SynchronizationContext.Current as MorixSynchronizationContext;
            if (context != null)
                context.Exec();
        }
    }
}
