#!/usr/bin/python3
# The stored bytes of a VideoPlayer that sits on no game object and holds null references,
# written field by field with Python's struct module from the player's field table:
# little-endian, a reference as a 32-bit file index and a 64-bit path id, strings as a 32-bit
# length and their bytes padded to 4, arrays as a 32-bit count and their elements padded to 4,
# the two bool arrays padded once more, nothing among the closing UInt16 and five bools.
# Input (one "key value" per line): enabled, alpha, layout, time_reference, property,
# render_mode, aspect, source, speed, audio_mode, volumes (comma-separated floats), url,
# tracks (comma-separated 0/1), mutes (0/1), count, and the five flags play_on_awake,
# skip_on_drop, looping, wait_first, frame_ready. Prints "bytes <hex>" and "<field> <offset>".
import struct
import sys

values = {}
with open(sys.argv[1]) as source:
    for line in source:
        line = line.rstrip("\n")
        if line:
            key, _, value = line.partition(" ")
            values[key] = value

out = bytearray()
offsets = []


def mark(field):
    offsets.append((field, len(out)))


def align():
    while len(out) % 4:
        out.append(0)


def null_reference():
    out.extend(struct.pack("<iq", 0, 0))


def string(text):
    data = text.encode()
    out.extend(struct.pack("<i", len(data)))
    out.extend(data)
    align()


def items(key):
    text = values.get(key, "")
    return [] if text == "" else text.split(",")


mark("m_GameObject")
null_reference()
mark("m_Enabled")
out.append(int(values["enabled"]))
align()
mark("m_VideoClip")
null_reference()
mark("m_TargetCameraAlpha")
out.extend(struct.pack("<f", float(values["alpha"])))
mark("m_TargetCamera3DLayout")
out.extend(struct.pack("<i", int(values["layout"])))
mark("m_TargetCamera")
null_reference()
mark("m_TargetTexture")
null_reference()
mark("m_TimeReference")
out.extend(struct.pack("<i", int(values["time_reference"])))
mark("m_TargetMaterialRenderer")
null_reference()
mark("m_TargetMaterialProperty")
string(values["property"])
for field, key in (("m_RenderMode", "render_mode"), ("m_AspectRatio", "aspect"), ("m_DataSource", "source")):
    mark(field)
    out.extend(struct.pack("<i", int(values[key])))
mark("m_PlaybackSpeed")
out.extend(struct.pack("<f", float(values["speed"])))
mark("m_AudioOutputMode")
out.extend(struct.pack("<i", int(values["audio_mode"])))
volumes = items("volumes")
count = int(values["count"])
mark("m_TargetAudioSources")
out.extend(struct.pack("<i", count))
for _ in range(count):
    null_reference()
align()
mark("m_DirectAudioVolumes")
out.extend(struct.pack("<i", len(volumes)))
for v in volumes:
    out.extend(struct.pack("<f", float(v)))
align()
mark("m_Url")
string(values["url"])
for field, key in (("m_EnabledAudioTracks", "tracks"), ("m_DirectAudioMutes", "mutes")):
    mark(field)
    flags = items(key)
    out.extend(struct.pack("<i", len(flags)))
    for f in flags:
        out.append(int(f))
    align()
    align()
mark("m_ControlledAudioTrackCount")
out.extend(struct.pack("<H", count))
for field, key in (("m_PlayOnAwake", "play_on_awake"), ("m_SkipOnDrop", "skip_on_drop"), ("m_Looping", "looping"),
                   ("m_WaitForFirstFrame", "wait_first"), ("m_FrameReadyEventEnabled", "frame_ready")):
    mark(field)
    out.append(int(values[key]))

print("bytes " + out.hex())
for field, offset in offsets:
    print(field, offset)
