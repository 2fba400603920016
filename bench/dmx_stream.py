#!/usr/bin/env python3
# A console on the wire for the monitor benchmark: streams ArtDmx for one
# universe as a broadcast at a fixed frame rate for a bounded time. Run it
# only in a namespace the benchmark made (its broadcast must reach the
# program's namespace and nothing else).
#
#   dmx_stream.py --to 10.77.0.255 --universe 0 --rate 44 --seconds 60 \
#                 --levels changing|static
#
# changing: every slot differs from its last frame at every frame (slot i of
# frame n is (n + i) mod 256); static: the same levels at every frame, as a
# console sends a look that holds (slot i is i mod 256).
import argparse
import socket
import struct
import time


def art_dmx(universe, sequence, levels):
    # ID, OpCode (little-endian), protocol version 14 (big-endian),
    # sequence, physical, port-address low and high, length (big-endian).
    return (b"Art-Net\0" + struct.pack("<H", 0x5000) + struct.pack(">H", 14)
            + bytes([sequence, 0, universe & 0xFF, (universe >> 8) & 0x7F])
            + struct.pack(">H", len(levels)) + levels)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--to", required=True)
    parser.add_argument("--universe", type=int, default=0)
    parser.add_argument("--rate", type=float, default=44.0)
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--levels", choices=("changing", "static"), default="changing")
    args = parser.parse_args()

    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    period = 1.0 / args.rate
    frames = int(args.seconds * args.rate)
    start = time.monotonic()
    for n in range(frames):
        shift = n if args.levels == "changing" else 0
        levels = bytes((shift + i) & 0xFF for i in range(512))
        sock.sendto(art_dmx(args.universe, n % 255 + 1, levels), (args.to, 6454))
        delay = start + (n + 1) * period - time.monotonic()
        if delay > 0:
            time.sleep(delay)


if __name__ == "__main__":
    main()
