using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // A view of the engine's value packer while a network view's state is read or written: each
    // Serialize writes the value while writing and replaces it with the one read while reading.
    // The packer is the first field, right after the object header, where the engine writes
    // it; it is cleared when the packer goes.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class BitStream
    {
        internal IntPtr m_Ptr;

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Serializeb(ref bool value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Serializec(ref char value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Serializes(ref short value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Serializei(ref int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Serializef(ref float value, float maximumDelta);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Serializeq(BitStream self, ref Quaternion value, float maximumDelta);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Serializev(BitStream self, ref Vector3 value, float maximumDelta);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Serializen(BitStream self, ref NetworkViewID viewID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Serialize(ref string value);

        public void Serialize(ref bool value) { Serializeb(ref value); }
        public void Serialize(ref char value) { Serializec(ref value); }
        public void Serialize(ref short value) { Serializes(ref value); }
        public void Serialize(ref int value) { Serializei(ref value); }
        public void Serialize(ref float value) { Serializef(ref value, 0.00001F); }
        public void Serialize(ref float value, float maxDelta) { Serializef(ref value, maxDelta); }
        public void Serialize(ref Quaternion value) { INTERNAL_CALL_Serializeq(this, ref value, 0.00001F); }
        public void Serialize(ref Quaternion value, float maxDelta) { INTERNAL_CALL_Serializeq(this, ref value, maxDelta); }
        public void Serialize(ref Vector3 value) { INTERNAL_CALL_Serializev(this, ref value, 0.00001F); }
        public void Serialize(ref Vector3 value, float maxDelta) { INTERNAL_CALL_Serializev(this, ref value, maxDelta); }
        public void Serialize(ref NetworkPlayer value)
        {
            int index = value.index;
            Serializei(ref index);
            value.index = index;
        }
        public void Serialize(ref NetworkViewID viewID) { INTERNAL_CALL_Serializen(this, ref viewID); }

        public extern bool isReading { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isWriting { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
