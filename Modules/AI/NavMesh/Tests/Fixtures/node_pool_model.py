# Models of the query node pool and open list. Input lines:
#   hash <ref as decimal>  -> Wang's 64-bit hash (six steps) truncated to 32 bits, in decimal
#   ops <n> then "push <id> <total>" / "pop" / "modify <id> <total>" lines -> the ids popped, in
#       order, from a heap keyed by total (heapq; totals are distinct)
import heapq
import sys

M = (1 << 64) - 1
out = []
heap, totals = [], {}
for line in open(sys.argv[1]):
    f = line.split()
    if not f:
        continue
    if f[0] == "hash":
        a = int(f[1])
        a = (a * 0x3FFFF - 1) & M
        a ^= a >> 31
        a = (a * 21) & M
        a ^= a >> 11
        a = (a * 65) & M
        a ^= a >> 22
        out.append(str(a & 0xFFFFFFFF))
    elif f[0] == "push":
        totals[int(f[1])] = float(f[2])
        heapq.heappush(heap, (float(f[2]), int(f[1])))
    elif f[0] == "modify":
        node = int(f[1])
        heap = [(float(f[2]) if n == node else t, n) for t, n in heap]
        heapq.heapify(heap)
    elif f[0] == "pop":
        out.append(str(heapq.heappop(heap)[1]))
print("\n".join(out))
