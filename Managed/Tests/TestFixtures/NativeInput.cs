using System;
using System.Runtime.InteropServices;
using System.Text;
using MorixEngineInternal.Input;

namespace Morix.Tests
{
    // A managed input system that records what the native input buffer hands it: devices as
    // "D<id>:<descriptor>", event blocks as "E<count>[<type>/<size>/<device>...]" and
    // updates as "U<kind>".
    public static class NativeInputScripts
    {
        static readonly System.Collections.Generic.List<string> s_Log = new System.Collections.Generic.List<string>();

        public static void Install()
        {
            s_Log.Clear();
            NativeInputSystem.onDeviceDiscovered = device => s_Log.Add("D" + device.deviceId + ":" + device.deviceDescriptor);
            NativeInputSystem.onEvents = RecordEvents;
            NativeInputSystem.onUpdate = kind => s_Log.Add("U" + kind);
            NativeInputSystem.hasDeviceDiscoveredCallback = true;
        }

        public static void Uninstall()
        {
            NativeInputSystem.onDeviceDiscovered = null;
            NativeInputSystem.onEvents = null;
            NativeInputSystem.onUpdate = null;
        }

        static void RecordEvents(int count, IntPtr events)
        {
            StringBuilder text = new StringBuilder("E" + count);
            if (events == IntPtr.Zero)
                text.Append("null");
            int offset = 0;
            for (int i = 0; i < count; ++i)
            {
                int type = Marshal.ReadInt32(events, offset);
                int size = Marshal.ReadInt32(events, offset + 4);
                int device = Marshal.ReadInt32(events, offset + 8);
                text.Append('[');
                for (int shift = 24; shift >= 0; shift -= 8)
                    text.Append((char)((type >> shift) & 0xFF));
                text.Append('/').Append(size).Append('/').Append(device).Append(']');
                offset += size;
            }
            s_Log.Add(text.ToString());
        }

        public static string Log()
        {
            string all = string.Join(",", s_Log.ToArray());
            s_Log.Clear();
            return all;
        }

        public static int ReportDevice(string descriptor)
        {
            return NativeInputSystem.ReportNewInputDevice(descriptor);
        }

        public static void Disconnect(int device)
        {
            NativeInputSystem.ReportInputDeviceDisconnect(device);
        }

        public static void Reconnect(int device)
        {
            NativeInputSystem.ReportInputDeviceReconnect(device);
        }

        // An event of the given size through SendInput, its type 'SEND'.
        public static void SendSized(int size, int device)
        {
            IntPtr memory = Marshal.AllocHGlobal(300);
            try
            {
                for (int i = 0; i < 300; ++i)
                    Marshal.WriteByte(memory, i, 0);
                Marshal.WriteInt32(memory, 0, 0x53454E44);
                Marshal.WriteInt32(memory, 4, size);
                Marshal.WriteInt32(memory, 8, device);
                NativeInputSystem.SendInput(memory);
            }
            finally
            {
                Marshal.FreeHGlobal(memory);
            }
        }

        public static void SendEvents()
        {
            NativeInputSystem.SendEvents();
        }

        public static void Update(int kind)
        {
            NativeInputSystem.Update(kind);
        }

        public static string ControlConfiguration(int device, int control)
        {
            string text = NativeInputSystem.GetControlConfiguration(device, control);
            return text == null ? "null" : text;
        }

        public static long SendOutput(int device, int type, int size)
        {
            IntPtr memory = Marshal.AllocHGlobal(16);
            try
            {
                return NativeInputSystem.SendOutput(device, type, size, memory);
            }
            finally
            {
                Marshal.FreeHGlobal(memory);
            }
        }

        public static double ZeroEventTime()
        {
            return NativeInputSystem.zeroEventTime;
        }

        public static void SetPollingFrequency(float hertz)
        {
            NativeInputSystem.SetPollingFrequencyInternal(hertz);
        }

        // Sends an event from inside NotifyEvents: it must reach the next hand-over.
        public static void InstallSendingFromInside()
        {
            Install();
            NativeInputSystem.onEvents = (count, events) =>
            {
                RecordEvents(count, events);
                if (count > 0)
                    SendSized(20, 9);
            };
        }
    }
}
