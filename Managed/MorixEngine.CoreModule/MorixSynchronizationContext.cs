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

        // Shared by a context and its copies. The count, written under the lock of the list,
        // lets a frame with nothing posted skip the lock.
        sealed class WorkQueue
        {
            public readonly List<WorkRequest> requests = new List<WorkRequest>();
            public int posted;

            public void Add(WorkRequest request)
            {
                lock (requests)
                {
                    requests.Add(request);
                    posted = requests.Count;
                }
            }
        }

        readonly WorkQueue queue;
        readonly int mainThreadId;

        MorixSynchronizationContext(int mainThreadId) : this(new WorkQueue(), mainThreadId)
        {
        }

        MorixSynchronizationContext(WorkQueue queue, int mainThreadId)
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
                queue.Add(new WorkRequest { callback = callback, state = state, done = done });
                done.WaitOne();
            }
        }

        public override void Post(SendOrPostCallback callback, object state)
        {
            queue.Add(new WorkRequest { callback = callback, state = state });
        }

        public override SynchronizationContext CreateCopy()
        {
            return new MorixSynchronizationContext(queue, mainThreadId);
        }

        void Exec()
        {
            if (Volatile.Read(ref queue.posted) == 0)
                return;
            WorkRequest[] work;
            lock (queue.requests)
            {
                work = queue.requests.ToArray();
                queue.requests.Clear();
                queue.posted = 0;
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
