"""Independent transcription of the pair filter: reads lines
"attr0 w0_0 w2_0 attr1 w0_1 w2_1 ignoredLayerA ignoredLayerB pairIgnored" (the layer pair
ignored in the matrix, -1 -1 for none; pairIgnored 0/1) and prints "filter pairflags" per line
(pairflags 0 when suppressed).
"""
import sys


def filter_pair(a0, w00, w20, a1, w01, w21, la, lb, pair_ignored):
    layer0, layer1 = w00 & 0xFF, w01 & 0xFF
    layer_ignored = {layer0, layer1} == {la, lb} if la >= 0 else False
    if (w20 & 0x10) or (w21 & 0x10) or layer_ignored or pair_ignored:
        return 2, 0
    flags = ((w00 >> 8) | (w01 >> 8)) & 0xFFFF
    flags |= 0x414 if ((a0 | a1) & 0x20) else 0x401
    m0, m1 = w20 & 0xFFFF, w21 & 0xFFFF
    if (((m0 >> 2) & m1 & 0xFFF3) | ((m1 >> 2) & m0 & 0xFFF3)) != 0:
        flags |= 0x801
    return 0, flags


for line in open(sys.argv[1]):
    values = [int(v, 0) for v in line.split()]
    if len(values) == 9:
        print("%d %d" % filter_pair(*values))
