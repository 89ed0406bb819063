#!/usr/bin/env python3
"""The web-socket host's peer: python3-websockets as a "morixgame" server or client on 127.0.0.1.

Frames are binary: a channel byte (0-254) and the message; the single byte 0xFF is a keep-alive.
Usage: websocket_peer.py peer <role> <engine port> [options]. The first line printed is
"port N" (the server's port, 0 for a client); then one line per finding, "end" last (after
"deadline" when the role ran past --deadline seconds).

Roles:
  server-echo             echo every data frame, count keep-alives ("keepalive"), report closes;
                          ends after --count closes
  client-stream           send --count messages (seeded channels 0-254, lengths
                          log-uniform over 1-65527, both ends first; all --largest with --fixed),
                          "elapsed <seconds>" from the first send to the last echo while
                          reading the echoes: "sent <hash>" of what was sent, then "ok <n>" or
                          "mismatch <i>"
  client-silent           send nothing: "keepalive <seconds>" per keep-alive, "closed <code> <s>"
  client-frames           send --frames (hex, comma-separated; "empty" and "big" stand for a frame
                          of no bytes and one of 70001), then --echoes frames expected back
  client-protocol         connect asking for --protocol: "accepted" or "refused"
  client-hold             open --count connections and keep them: "closed <i> <code>" per close
  client-close            connect, wait --wait seconds, close with code 1000: "closed"
"""
import argparse
import asyncio
import math
import random
import ssl
import time

import websockets

KEEP_ALIVE = b"\xff"


def say(text):
    print(text, flush=True)


def fnv(hash_value, data):
    for byte in data:
        hash_value = ((hash_value ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return hash_value


def messages(seed, count, largest, fixed=False):
    """Channels 0-254; lengths log-uniform from 1 to largest, both ends first (or all largest)."""
    rng = random.Random(seed)
    for index in range(count):
        channel = rng.randrange(0, 255)
        if fixed:
            length = largest
        elif index < 2:
            length = (1, largest)[index]
        else:
            length = min(largest, max(1, int(math.exp(rng.uniform(0.0, math.log(largest))))))
        yield bytes([channel]) + rng.randbytes(length)


def client_ssl(args):
    if not args.ca:
        return None
    context = ssl.create_default_context(cafile=args.ca)
    context.check_hostname = False
    return context


def uri(args):
    return ("wss" if args.ca else "ws") + "://127.0.0.1:%d/" % args.engine_port


async def connect(args, protocol="morixgame"):
    return await websockets.connect(uri(args), subprotocols=[protocol], ssl=client_ssl(args), max_size=None,
                                    ping_interval=None, compression=None, open_timeout=10)


async def server_echo(args):
    done = asyncio.Event()
    closes = [0]

    async def handler(socket, *_):
        say("connected")
        try:
            async for frame in socket:
                if frame == KEEP_ALIVE:
                    say("keepalive")
                    continue
                if isinstance(frame, bytes) and len(frame) > 0:
                    await socket.send(frame)
        except websockets.ConnectionClosed:
            pass
        say("closed %s" % socket.close_code)
        closes[0] += 1
        if closes[0] >= args.count:
            done.set()

    server = await websockets.serve(handler, "127.0.0.1", 0, subprotocols=["morixgame"], max_size=None, ping_interval=None,
                                    compression=None)
    say("port %d" % server.sockets[0].getsockname()[1])
    # Runs until --count connections have closed, or --timeout.
    try:
        await asyncio.wait_for(done.wait(), args.timeout)
    except asyncio.TimeoutError:
        say("timeout")
    server.close()
    say("end")


async def client_stream(args):
    say("port 0")
    socket = await connect(args)
    sent = list(messages(args.seed, args.count, args.largest, args.fixed))
    digest = 0xCBF29CE484222325
    for frame in sent:
        digest = fnv(digest, frame)
    say("sent %016x" % digest)

    async def send_all():
        try:
            for frame in sent:
                await socket.send(frame)
        except websockets.ConnectionClosed:
            pass

    start = time.monotonic()
    sender = asyncio.ensure_future(send_all())
    received = 0
    result = None
    try:
        while received < len(sent):
            frame = await asyncio.wait_for(socket.recv(), args.timeout)
            if frame == KEEP_ALIVE:
                continue
            if frame != sent[received]:
                result = "mismatch %d" % received
                break
            received += 1
    except (asyncio.TimeoutError, websockets.ConnectionClosed) as error:
        result = "stopped %d %s" % (received, type(error).__name__)
    await sender
    say("elapsed %.6f" % (time.monotonic() - start))
    say(result or "ok %d" % received)
    say("close %s" % socket.close_code)
    await socket.close()
    say("end")


async def client_silent(args):
    say("port 0")
    socket = await connect(args)
    start = time.monotonic()
    try:
        while True:
            frame = await socket.recv()
            if frame == KEEP_ALIVE:
                say("keepalive %.3f" % (time.monotonic() - start))
    except websockets.ConnectionClosed:
        pass
    say("closed %s %.3f" % (socket.close_code, time.monotonic() - start))
    say("end")


async def client_frames(args):
    say("port 0")
    socket = await connect(args)
    for text in filter(None, args.frames.split(",")):
        # "empty": a frame of no bytes; "big": one longer than a 16-bit length can describe.
        frame = {"empty": b"", "big": b"\x01" + bytes(70000)}.get(text)
        await socket.send(frame if frame is not None else bytes.fromhex(text))
    try:
        for _ in range(args.echoes):
            frame = await asyncio.wait_for(socket.recv(), args.timeout)
            say("echo %s" % frame.hex())
    except (asyncio.TimeoutError, websockets.ConnectionClosed):
        pass
    await asyncio.sleep(args.wait)
    await socket.close()
    say("end")


async def client_protocol(args):
    say("port 0")
    try:
        socket = await connect(args, args.protocol)
        if socket.subprotocol != args.protocol:
            say("refused")
        else:
            say("accepted")
        await socket.close()
    except Exception:  # the handshake failed one way or another
        say("refused")
    say("end")


async def client_hold(args):
    say("port 0")
    sockets = []
    for i in range(args.count):
        sockets.append(await connect(args))
        await asyncio.sleep(0.2)

    async def watch(i, socket):
        try:
            while True:
                await socket.recv()
        except websockets.ConnectionClosed:
            say("closed %d %s" % (i, socket.close_code))

    watchers = [asyncio.ensure_future(watch(i, s)) for i, s in enumerate(sockets)]
    await asyncio.wait(watchers, timeout=args.wait)
    for socket in sockets:
        await socket.close()
    say("end")


async def client_close(args):
    say("port 0")
    socket = await connect(args)
    await asyncio.sleep(args.wait)
    await socket.close(1000)
    say("closed")
    say("end")


async def bounded(role, deadline):
    # A host that stops answering must not keep the test waiting for this process.
    try:
        await asyncio.wait_for(role, deadline)
    except asyncio.TimeoutError:
        say("deadline")
        say("end")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["peer"])
    parser.add_argument("role")
    parser.add_argument("engine_port", type=int)
    parser.add_argument("--ca", default="")
    parser.add_argument("--count", type=int, default=1)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--largest", type=int, default=65527)
    parser.add_argument("--fixed", action="store_true")
    parser.add_argument("--timeout", type=float, default=60.0)
    parser.add_argument("--frames", default="")
    parser.add_argument("--echoes", type=int, default=0)
    parser.add_argument("--wait", type=float, default=0.5)
    parser.add_argument("--protocol", default="morixgame")
    parser.add_argument("--deadline", type=float, default=150.0)
    args = parser.parse_args()
    roles = {"server-echo": server_echo, "client-stream": client_stream, "client-silent": client_silent,
             "client-frames": client_frames, "client-protocol": client_protocol, "client-hold": client_hold,
             "client-close": client_close}
    asyncio.run(bounded(roles[args.role](args), args.deadline))


if __name__ == "__main__":
    main()
