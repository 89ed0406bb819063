using System;
using System.Runtime.CompilerServices;

namespace MorixEngineInternal.Input
{
    // One device as the native input buffer announces it: its id and its JSON descriptor.
    public struct NativeInputDeviceInfo
    {
        public int deviceId;
        public string deviceDescriptor;
    }

    public delegate void NativeDeviceDiscoveredCallback(NativeInputDeviceInfo device);
    public delegate void NativeEventCallback(int eventCount, IntPtr eventData);
    public delegate void NativeUpdateCallback(int updateType);

    // The managed half of the native input buffer. The engine calls the three Notify methods
    // on the main thread; the event block handed to NotifyEvents is valid during the call only.
    public static class NativeInputSystem
    {
        public static NativeDeviceDiscoveredCallback onDeviceDiscovered;
        public static NativeEventCallback onEvents;
        public static NativeUpdateCallback onUpdate;

        internal static void NotifyDeviceDiscovered(NativeInputDeviceInfo deviceInfo)
        {
            NativeDeviceDiscoveredCallback callback = onDeviceDiscovered;
            if (callback != null)
                callback(deviceInfo);
        }

        internal static void NotifyEvents(int eventCount, IntPtr eventData)
        {
            NativeEventCallback callback = onEvents;
            if (callback != null)
                callback(eventCount, eventData);
        }

        internal static void NotifyUpdate(int updateType)
        {
            NativeUpdateCallback callback = onUpdate;
            if (callback != null)
                callback(updateType);
        }

        public static extern double zeroEventTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool hasDeviceDiscoveredCallback { [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SendInput(IntPtr inputEvent);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern long SendOutput(int deviceId, int type, int sizeInBytes, IntPtr data);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetControlConfiguration(int deviceId, int controlIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetPollingFrequencyInternal(float hertz);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SendEvents();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Update(int updateType);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int ReportNewInputDevice(string descriptor);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ReportInputDeviceDisconnect(int nativeDeviceId);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ReportInputDeviceReconnect(int nativeDeviceId);

    }
}
