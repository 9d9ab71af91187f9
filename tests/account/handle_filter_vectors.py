#!/usr/bin/env python3
"""Known-answer vectors for the handle availability filter, computed independently
of the C++ code with hashlib. handle_availability_test.cpp holds the printed
values; run this script to see where they come from.

Index scheme: digest = SHA-256(seed || 0x00 || UTF-8(folded handle));
h1 = big-endian uint64 of digest[0:8], h2 = big-endian uint64 of digest[8:16] | 1;
index i = ((h1 + i * h2) mod 2^64) & (m - 1). Bit n of the filter is bit (n % 8),
least significant first, of byte n // 8.
"""
import base64
import hashlib

SEED_HEX = "5eed00ff"
M = 256
K = 4
MEMBERS = ["alice", "river_9", "taken-one"]
PROBES = ["alice", "River_9", "TAKEN-ONE", "bob", "zed.z", "", "\u00e9cole"]
WIDE_M = 1 << 62
WIDE_K = 8
WIDE_PROBES = ["alice", "x"]


def indices(folded, seed, m, k):
    digest = hashlib.sha256(seed + b"\x00" + folded.encode("utf-8")).digest()
    h1 = int.from_bytes(digest[0:8], "big")
    h2 = int.from_bytes(digest[8:16], "big") | 1
    return [((h1 + i * h2) % (1 << 64)) & (m - 1) for i in range(k)]


def main():
    seed = bytes.fromhex(SEED_HEX)
    bits = bytearray(M // 8)
    for member in MEMBERS:
        for n in indices(member, seed, M, K):
            bits[n // 8] |= 1 << (n % 8)
    print("seed", SEED_HEX, "m", M, "k", K)
    print("bits", base64.urlsafe_b64encode(bytes(bits)).decode("ascii").rstrip("="))
    for probe in PROBES:
        folded = probe.lower()
        found = all(bits[n // 8] & (1 << (n % 8)) for n in indices(folded, seed, M, K))
        print(repr(probe), indices(folded, seed, M, K), "member" if found else "absent")
    for probe in WIDE_PROBES:
        print("m=2^62", repr(probe), indices(probe, seed, WIDE_M, WIDE_K))


if __name__ == "__main__":
    main()
