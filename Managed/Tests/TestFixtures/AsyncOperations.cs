using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using MorixEngine;

namespace Morix.Tests
{
    // Scripts holding engine operations: reading and writing their properties, waiting for
    // their completion, and losing every reference to them.
    public static class AsyncOperations
    {
        static AsyncOperation s_Held;
        static WeakReference s_Watched;
        static int s_Completions;
        static string s_LastCompleted;

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern AsyncOperation StartOperation();

        public static string Describe(AsyncOperation operation)
        {
            return operation.isDone + " " + operation.progress + " " + operation.priority + " " + operation.allowSceneActivation;
        }

        public static void StartAndHold()
        {
            s_Held = StartOperation();
        }

        // Keeps no strong reference: only the engine's handle can keep the object alive.
        public static void StartAndWatch()
        {
            s_Watched = new WeakReference(StartOperation());
        }

        public static string DescribeHeld()
        {
            return Describe(s_Held);
        }

        public static void SetHeldPriority(int priority)
        {
            s_Held.priority = priority;
        }

        public static void SetHeldAllowSceneActivation(bool allow)
        {
            s_Held.allowSceneActivation = allow;
        }

        // What reading each property of an operation without an engine side throws, one line
        // per property: the class, "|", the message.
        public static string ReadUnbound()
        {
            AsyncOperation unbound = new AsyncOperation();
            string report = "";
            report += Catch(() => { bool done = unbound.isDone; });
            report += Catch(() => { float progress = unbound.progress; });
            report += Catch(() => { int priority = unbound.priority; });
            report += Catch(() => { unbound.priority = 3; });
            report += Catch(() => { bool allow = unbound.allowSceneActivation; });
            report += Catch(() => { unbound.allowSceneActivation = true; });
            // The finalizer's own call, made directly: it does nothing without an engine side.
            typeof(AsyncOperation).GetMethod("InternalDestroy", BindingFlags.NonPublic | BindingFlags.Instance).Invoke(unbound, null);
            return report;
        }

        public static string SetNegativePriorityUnbound()
        {
            return Catch(() => { new AsyncOperation().priority = -5; });
        }

        static string Catch(Action action)
        {
            try
            {
                action();
                return "returned\n";
            }
            catch (Exception exception)
            {
                return exception.GetType().FullName + "|" + exception.Message + "\n";
            }
        }

        public static void SubscribeHeld()
        {
            s_Held.completed += done => {
                ++s_Completions;
                s_LastCompleted = Describe(done);
            };
        }

        public static void SubscribeHeldThrowing()
        {
            s_Held.completed += done => { throw new InvalidOperationException("the handler failed"); };
        }

        public static string Completions()
        {
            return s_Completions + " " + s_LastCompleted;
        }

        public static bool IsWatchedAlive()
        {
            Finalizers.CollectAndWait();
            GC.Collect();
            return s_Watched != null && s_Watched.IsAlive;
        }

        // What the collector does when it frees the watched object: its finalizer's call.
        public static void FinalizeWatched()
        {
            AsyncOperation watched = s_Watched != null ? (AsyncOperation)s_Watched.Target : null;
            if (watched == null)
            {
                // Collected already: its finalizer is queued or has run.
                Finalizers.WaitForPending();
                return;
            }
            typeof(AsyncOperation).GetMethod("InternalDestroy", BindingFlags.NonPublic | BindingFlags.Instance).Invoke(watched, null);
            GC.SuppressFinalize(watched);
        }

        public static void Reset()
        {
            s_Completions = 0;
            s_LastCompleted = null;
            s_Watched = null;
            s_Held = null;
        }
    }
}
