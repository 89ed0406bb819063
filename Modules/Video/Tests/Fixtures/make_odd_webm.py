#!/usr/bin/python3
"""Writes WebM files ffmpeg will not make, from VP8 frames (an IVF file) and a Vorbis stream
(an Ogg file) that ffmpeg made: a small EBML writer of its own (EBML header, segment, info,
tracks, clusters of simple blocks, optional cues).

Usage: make_odd_webm.py <frames.ivf> <audio.ogg> <output folder>. Writes:
  comment300.webm  VP8 at 30 fps (a default duration) and one Vorbis track whose comment header
                   is 300 bytes long (its size takes two lacing bytes in the codec private data)
  nocues.webm      the same video without audio and without cues
  norate.webm      the same video without a default duration: the rate must be measured
  longlife.webm    the same video claiming a length of 9 x 10^11 ms (about 28 years): its frame
                   count, 30 x 9 x 10^17 ns, does not fit in 64 bits
  early.webm       the same video whose first frame lies 5 ms before the clip's start
  badfirst.webm    that video with its first cluster broken after the first frame (a block
                   claiming more bytes than the cluster holds): a rewind must not search it
"""
import struct
import sys


def vint_size(n):
    for length in range(1, 9):
        if n < (1 << (7 * length)) - 1:
            return bytes([(1 << (8 - length)) | (n >> (8 * (length - 1)))]) + (n & ((1 << (8 * (length - 1))) - 1)).to_bytes(length - 1, "big")
    raise ValueError(n)


def element(element_id, payload):
    id_bytes = element_id.to_bytes((element_id.bit_length() + 7) // 8, "big")
    return id_bytes + vint_size(len(payload)) + payload


def uint(element_id, value):
    return element(element_id, value.to_bytes(max(1, (value.bit_length() + 7) // 8), "big"))


def text(element_id, value):
    return element(element_id, value.encode())


def double(element_id, value):
    return element(element_id, struct.pack(">d", value))


def ivf_frames(path):
    data = open(path, "rb").read()
    header_size = struct.unpack_from("<H", data, 6)[0]
    width, height = struct.unpack_from("<HH", data, 12)
    frames, pos = [], header_size
    while pos + 12 <= len(data):
        size = struct.unpack_from("<I", data, pos)[0]
        frames.append(data[pos + 12:pos + 12 + size])
        pos += 12 + size
    return width, height, frames


def ogg_packets(path):
    data = open(path, "rb").read()
    packets, current, pos = [], b"", 0
    while pos + 27 <= len(data) and data[pos:pos + 4] == b"OggS":
        segments = data[pos + 26]
        table = data[pos + 27:pos + 27 + segments]
        body = pos + 27 + segments
        for lace in table:
            current += data[body:body + lace]
            body += lace
            if lace < 255:
                packets.append(current)
                current = b""
        pos = body
    return packets


def comment_header(total):
    vendor = b"odd fixture"
    fixed = 7 + 4 + len(vendor) + 4 + 4 + 1
    tag = b"TITLE=" + b"x" * (total - fixed - 6)
    return b"\x03vorbis" + struct.pack("<I", len(vendor)) + vendor + struct.pack("<I", 1) + struct.pack("<I", len(tag)) + tag + b"\x01"


def xiph_lacing(packets):
    out = bytes([len(packets) - 1])
    for packet in packets[:-1]:
        size = len(packet)
        out += b"\xff" * (size // 255) + bytes([size % 255])
    return out + b"".join(packets)


def simple_block(track, relative, key, data):
    return element(0xA3, vint_size(track)[:0] + bytes([0x80 | track]) + struct.pack(">h", relative) + bytes([0x80 if key else 0]) + data)


def write(path, width, height, frames, audio=None, cues=True, default_duration=True, early=False, broken=False, length_ms=None):
    ebml = element(0x1A45DFA3, uint(0x4286, 1) + uint(0x42F7, 1) + uint(0x42F2, 4) + uint(0x42F3, 8) + text(0x4282, "webm") +
                   uint(0x4287, 2) + uint(0x4285, 2))
    frame_ms = 1000.0 / 30.0
    info = element(0x1549A966, uint(0x2AD7B1, 1000000) + double(0x4489, length_ms if length_ms is not None else len(frames) * frame_ms) + text(0x4D80, "odd") + text(0x5741, "odd"))
    video = uint(0xD7, 1) + uint(0x73C5, 1) + uint(0x83, 1) + text(0x86, "V_VP8")
    if default_duration:
        video += uint(0x23E383, 33333333)
    video += element(0xE0, uint(0xB0, width) + uint(0xBA, height))
    tracks = element(0xAE, video)
    if audio is not None:
        headers, rate, channels = audio["headers"], audio["rate"], audio["channels"]
        tracks += element(0xAE, uint(0xD7, 2) + uint(0x73C5, 2) + uint(0x83, 2) + text(0x86, "A_VORBIS") + text(0x22B59C, "eng") +
                          element(0x63A2, xiph_lacing(headers)) + element(0xE1, double(0xB5, float(rate)) + uint(0x9F, channels)))
    tracks = element(0x1654AE6B, tracks)
    head = info + tracks
    # One cluster a second; audio packets spread evenly over the clip, each before the frame
    # it precedes in time.
    body, cue_points = b"", []
    packets = audio["packets"] if audio is not None else []
    per_frame = len(packets) / max(1, len(frames))
    taken = 0
    for start in range(0, len(frames), 30):
        cluster_ms = int(round(start * frame_ms))
        blocks = uint(0xE7, cluster_ms)
        for i in range(start, min(start + 30, len(frames))):
            t = int(round(i * frame_ms)) - cluster_ms
            while taken < len(packets) and taken < (i + 1) * per_frame:
                blocks += simple_block(2, t, True, packets[taken])
                taken += 1
            blocks += simple_block(1, t - 5 if early and i == 0 else t, frames[i][0] & 1 == 0, frames[i])
            if broken and i == 0:
                # A block whose size runs 4 KiB past the end of its cluster.
                blocks += bytes([0xA3]) + vint_size(4096) + bytes([0x81, 0, 0, 0])
                break
        cue_points.append((cluster_ms, len(head) + len(body)))
        body += element(0x1F43B675, blocks)
    if cues:
        points = b"".join(element(0xBB, uint(0xB3, ms) + element(0xB7, uint(0xF7, 1) + uint(0xF1, position))) for ms, position in cue_points)
        body += element(0x1C53BB6B, points)
    open(path, "wb").write(ebml + element(0x18538067, head + body))


def main():
    width, height, frames = ivf_frames(sys.argv[1])
    packets = ogg_packets(sys.argv[2])
    identification = packets[0]
    channels = identification[11]
    rate = struct.unpack_from("<I", identification, 12)[0]
    headers = [identification, comment_header(300), packets[2]]
    assert len(headers[1]) == 300
    out = sys.argv[3]
    write(out + "/comment300.webm", width, height, frames, {"headers": headers, "rate": rate, "channels": channels, "packets": packets[3:]})
    write(out + "/nocues.webm", width, height, frames, cues=False)
    write(out + "/norate.webm", width, height, frames, default_duration=False)
    write(out + "/longlife.webm", width, height, frames, length_ms=9e11)
    write(out + "/early.webm", width, height, frames, early=True)
    write(out + "/badfirst.webm", width, height, frames, early=True, broken=True)


main()
