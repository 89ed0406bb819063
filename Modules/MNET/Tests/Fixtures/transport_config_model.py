#!/usr/bin/python3
"""Independent model of the transport's configuration checksum and derived values.

Prints one case per line: the inputs, a '|', then the expected values. A case is a topology:
MaxDefaultConnections, then each configuration (default first) as
  packet fragment resend disconnect connect ping reducedPing relayRetry relayKeepAlive allCost
  acks platform minUpdate bandwidth sendDelay channelCount channels...
The expected part holds, per configuration, the checksum's eight hex digits as its bytes lie in
memory, the acks kind afterwards, the derived bandwidth and the largest timeout; then the
summary: connection count, channel count, largest packet, largest timeout, smallest min update.
"""
import random
import struct
import sys
import zlib

RELIABLE_KINDS = {3, 4, 5, 7, 8, 10}  # kinds whose property bits hold 0x01
U32 = 0xFFFFFFFF


def random_timeout(rng):
    pick = rng.random()
    if pick < 0.2:
        return rng.randrange(0, 1 << 32)
    if pick < 0.3:
        return U32 - rng.randrange(0, 100)
    return rng.randrange(0, 20000)


def random_config(rng):
    channel_count = rng.choice([0, 0, 1, 2, 3, 5, 8, rng.randrange(0, 60)])
    # Mostly valid kinds; now and then one above 10, which counts as unreliable.
    channels = [rng.randrange(0, 11) if rng.random() < 0.97 else rng.randrange(11, 256) for _ in range(channel_count)]
    return {
        "packet": rng.randrange(38, 65536),
        "fragment": rng.randrange(0, 65536),
        "timeouts": [random_timeout(rng) for _ in range(8)],
        "acks": rng.choice([0, 0, 1, 2, 2, 3, 4, 5, 7]),
        "platform": rng.randrange(0, 2),
        "min_update": rng.randrange(1, 60) if rng.random() < 0.9 else rng.randrange(1, 1 << 32),
        "bandwidth": 0 if rng.random() < 0.5 else rng.randrange(1, 1 << 32),
        "send_delay": rng.randrange(0, 1000),
        "channels": channels,
    }


def derive(config):
    reliable = any(kind in RELIABLE_KINDS for kind in config["channels"])
    acks = config["acks"]
    if reliable and acks == 0:
        acks = 1
    bandwidth = config["bandwidth"]
    if bandwidth == 0:
        bandwidth = (config["packet"] * 1000) // config["min_update"]
    data = bytes(config["channels"])
    data += struct.pack(">HH", config["packet"], config["fragment"])
    data += struct.pack(">8I", *config["timeouts"])
    data += bytes([acks & 0xFF if reliable else 0, 1 if acks == 2 else 0, config["platform"]])
    crc = zlib.crc32(data) & U32
    if not reliable:
        acks = 0
    # Timeouts in the record's order: resend, disconnect, connect, ping, reduced, retry, keep-alive, all-cost.
    largest = (max(config["timeouts"]) + config["min_update"]) & U32
    return struct.pack(">I", crc).hex(), acks, bandwidth, largest


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 513)
    for _ in range(count):
        max_default = rng.choice([0, 1, 10, rng.randrange(0, 65000)])
        configs = [random_config(rng) for _ in range(1 + rng.choice([0, 0, 1, 2, 3]))]
        inputs = [max_default]
        expected = []
        for config in configs:
            inputs += [config["packet"], config["fragment"], *config["timeouts"], config["acks"], config["platform"],
                       config["min_update"], config["bandwidth"], config["send_delay"], len(config["channels"]),
                       *config["channels"]]
            expected += list(derive(config))
        default, specials = configs[0], configs[1:]
        connections = max_default + len(specials) + 1
        channels = (max_default + 1) * len(default["channels"]) + sum(len(s["channels"]) for s in specials)
        largest_packet = max(c["packet"] for c in configs)
        largest_timeout = max(derive(c)[3] for c in configs)
        smallest_update = min(c["min_update"] for c in configs)
        expected += [connections, channels, largest_packet, largest_timeout, smallest_update]
        print(" ".join(str(v) for v in inputs), "|", " ".join(str(v) for v in expected))


if __name__ == "__main__":
    main()
