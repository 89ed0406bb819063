using System;
using System.Collections;
using System.Runtime.CompilerServices;

// A small engine-like assembly whose internal calls are reached, or not, in each of the ways the
// surface table's writer must tell apart.
namespace Fixture
{
    public class Holder : IEnumerable
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int Direct();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int ViaProperty();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern int CountInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern object ItemInternal(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void WalkerCleanup();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string WalkerName();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void HelperOnly();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Unused();

        public int value { get { return Twice(); } }
        static int Twice() { return 2 * ViaProperty(); }

        ~Holder() { Cleanup(); }

        public IEnumerator GetEnumerator() { return new Walker(this); }

        // Made by a public member and handed out: its interface and virtual members are reached,
        // its finalizer is not, nor a helper only a member nobody calls uses.
        sealed class Walker : IEnumerator
        {
            readonly Holder m_Holder;
            int m_Index = -1;

            internal Walker(Holder holder) { m_Holder = holder; }
            ~Walker() { WalkerCleanup(); }
            public object Current { get { return m_Holder.ItemInternal(m_Index); } }
            public bool MoveNext() { return ++m_Index < m_Holder.CountInternal(); }
            public void Reset() { m_Index = -1; }
            public override string ToString() { return WalkerName(); }
            internal void NeverCalled() { HelperOnly(); }
        }
    }
}
