#!/usr/bin/env python3
"""Turns the cl100k_base rank file into the binary table the engine embeds.

Run by the build (standard library only; CPython or PyPy):

    make_rank_blob.py RANK_FILE SHA256 OUT_BLOB OUT_SOURCE

It writes OUT_BLOB, the table the token encoder reads in place, and OUT_SOURCE, a C++ unit
that embeds OUT_BLOB with the assembler's .incbin under the hidden symbols
`varnel_cl100k_blob` and `varnel_cl100k_blob_end`. The blob layout and its hash must match
varnel-engine/src/tokens/rank_table.{hpp,cpp}; all integers are little-endian:

    header   magic "VNCL100K", then u32 version, token_count, bucket_bits, max_token_len,
             tail_size, then zeros up to 64 bytes, so that buckets start on a cache line
    buckets  (1 << bucket_bits) buckets of 4 entries of 16 bytes, one bucket per cache line:
               u64 head   the token's first 8 bytes, zero-padded; a token of up to 7 bytes
                          has its length in the last byte, which no longer token has
                          in 1..7, so that the head alone tells such a token
               u32 meta   (rank + 1) | (len - 1) << 17; 0 marks an empty entry
               u32 tail   where the token's bytes past the 8th start in `tails`
             A token sits in the first free entry from its hash's bucket on (linear probing
             by bucket); tokens go in by rank, so the frequent ones sit in their home bucket.
    pairs    u32[65536]  rank of the two-byte token b0 b1 at b0 << 8 | b1, 0xFFFFFFFF if none
    chars    u8[16384]   two bits for each code point below U+10000, four to a byte, the
             lowest bits first: where the merge may start with its bytes as one part
             (bpe.cpp; see char_flags below)
    tails    u8[tail_size]  bytes 8.. of the tokens longer than 8 bytes, then 8 zero bytes
"""

import base64
import hashlib
import os
import struct
import sys

MAGIC = b"VNCL100K"
VERSION = 4
HEADER_SIZE = 64
BUCKET_BITS = 16
BUCKET_ENTRIES = 4
NO_RANK = 0xFFFFFFFF
MASK64 = (1 << 64) - 1
K0 = 0x9E3779B97F4A7C15
K1 = 0xBF58476D1CE4E5B9
K2 = 0x94D049BB133111EB


def token_hash(data):
    """The 64-bit hash of a byte string; the engine computes the same (rank_table.hpp)."""
    h = (len(data) * K0) & MASK64
    for i in range(0, len(data), 8):  # the first word is the entry's head
        word = int.from_bytes(data[i : i + 8], "little")
        h = ((h ^ word) * K1) & MASK64
        h ^= h >> 29
    h = (h * K2) & MASK64
    h ^= h >> 32
    return h


def read_ranks(path, sha256):
    raw = open(path, "rb").read()
    digest = hashlib.sha256(raw).hexdigest()
    if digest != sha256:
        sys.exit("make_rank_blob: %s has sha256 %s, expected %s" % (path, digest, sha256))
    tokens = {}
    for number, line in enumerate(raw.splitlines(), 1):
        fields = line.split()
        if len(fields) != 2:
            sys.exit("make_rank_blob: %s:%d: expected 'token rank'" % (path, number))
        token, rank = base64.b64decode(fields[0], validate=True), int(fields[1])
        if rank in tokens or not token:
            sys.exit("make_rank_blob: %s:%d: duplicate rank or empty token" % (path, number))
        tokens[rank] = token
    if sorted(tokens) != list(range(len(tokens))):
        sys.exit("make_rank_blob: ranks are not 0..%d" % (len(tokens) - 1))
    ordered = [tokens[r] for r in range(len(tokens))]
    if len(set(ordered)) != len(ordered):
        sys.exit("make_rank_blob: a token appears twice")
    known = set(ordered)
    if not all(bytes([b]) in known for b in range(256)):
        sys.exit("make_rank_blob: not every single byte is a token")
    return ordered


def merge_ranks(data, ranks):
    """The parts the byte-pair merge leaves of `data` on its own, and the greatest rank
    among its merges (-1 when there are none)."""
    parts = [bytes([b]) for b in data]
    greatest = -1
    while len(parts) > 1:
        best = None
        for i in range(len(parts) - 1):
            rank = ranks.get(parts[i] + parts[i + 1])
            if rank is not None and (best is None or rank < best[0]):
                best = (rank, i)
        if best is None:
            break
        rank, i = best
        greatest = max(greatest, rank)
        parts[i : i + 2] = [parts[i] + parts[i + 1]]
    return len(parts), greatest


CHAR_AFTER_CONTINUATION, CHAR_BEFORE_LEAD = 1, 2


def char_flags(tokens):
    """Two bits for each code point written in two or three bytes whose bytes merge into
    one token on their own, the greatest rank among those merges being R; telling where a
    piece's merge may take the character as one part from the start, the count coming
    out the same:

      CHAR_AFTER_CONTINUATION  right after a continuation byte: every token that is a
                               continuation byte (maybe with more before it) followed by
                               a non-empty beginning of the character ranks above R;
      CHAR_BEFORE_LEAD         right before a lead byte: every token that is a non-empty
                               end of the character followed by a lead byte (maybe with
                               more after it) ranks above R.

    At the start and the end of a piece there is nothing to check. So no merge across the
    character's start or end can come before its own merges; these then happen in the
    same order whatever goes on around them, and nothing joins the character before they
    are done, since any such merge ranks above R too. (A character allowed neither is
    taken whole only when it is the whole piece, which is then a token and never merged:
    its bits are 0.)
    """
    ranks = {token: rank for rank, token in enumerate(tokens)}
    none = len(tokens)
    # The least rank of a token ending in `s` after a continuation byte, and of one
    # starting with `s` before a lead byte, for every `s` of up to three bytes.
    least_ending, least_starting = {}, {}
    for rank, token in enumerate(tokens):
        for k in range(1, min(len(token) - 1, 3) + 1):
            if 0x80 <= token[-k - 1] < 0xC0:
                least_ending.setdefault(token[-k:], rank)
            if token[k] >= 0xC0:
                least_starting.setdefault(token[:k], rank)
    packed = bytearray(65536 // 4)
    for cp in range(0x80, 0x10000):
        if 0xD800 <= cp < 0xE000:
            continue
        char = chr(cp).encode()
        parts, greatest = merge_ranks(char, ranks)
        if parts != 1:
            continue
        flags = 0
        if all(least_ending.get(char[:j], none) > greatest for j in range(1, len(char) + 1)):
            flags |= CHAR_AFTER_CONTINUATION
        if all(least_starting.get(char[j:], none) > greatest for j in range(len(char))):
            flags |= CHAR_BEFORE_LEAD
        packed[cp // 4] |= flags << (2 * (cp % 4))
    return bytes(packed)


def build_blob(tokens):
    if len(tokens) >= 1 << 17 or max(map(len, tokens)) > 128:
        sys.exit("make_rank_blob: the entry format holds at most 2^17 - 1 tokens of 1..128 bytes")
    if any(len(token) >= 8 and 1 <= token[7] <= 7 for token in tokens):
        sys.exit("make_rank_blob: a token of 8 bytes or more has a length tag as its eighth byte")
    mask = (1 << BUCKET_BITS) - 1
    entries = [None] * ((1 << BUCKET_BITS) * BUCKET_ENTRIES)
    filled = [0] * (1 << BUCKET_BITS)
    tails = []
    tail_size = 0
    pairs = [NO_RANK] * 65536
    for rank, token in enumerate(tokens):
        tail = 0
        if len(token) > 8:
            tail = tail_size
            tails.append(token[8:])
            tail_size += len(token) - 8
        bucket = token_hash(token) & mask
        while filled[bucket] == BUCKET_ENTRIES:
            bucket = (bucket + 1) & mask
        head = int.from_bytes(token[:8], "little") | (len(token) << 56 if len(token) < 8 else 0)
        entries[bucket * BUCKET_ENTRIES + filled[bucket]] = (head, (rank + 1) | (len(token) - 1) << 17, tail)
        filled[bucket] += 1
        if len(token) == 2:
            pairs[token[0] << 8 | token[1]] = rank
    if min(filled) == BUCKET_ENTRIES:
        sys.exit("make_rank_blob: no bucket has a free entry")

    header = MAGIC + struct.pack("<5I", VERSION, len(tokens), BUCKET_BITS, max(map(len, tokens)), tail_size)
    header += bytes(HEADER_SIZE - len(header))
    return b"".join(
        [header]
        + [struct.pack("<QII", *(entry or (0, 0, 0))) for entry in entries]
        + [struct.pack("<%dI" % len(pairs), *pairs), char_flags(tokens)]
        + tails
        + [bytes(8)]
    )


SOURCE = """\
// Generated by scripts/make_rank_blob.py; do not edit.
// Embeds the cl100k_base table. The blob's digest is written below so that a compiler
// cache never serves an object built from another blob.
asm(R"(
  .section .rodata.varnel_cl100k, "a"
  .balign 64
  .globl varnel_cl100k_blob
  .hidden varnel_cl100k_blob
  .type varnel_cl100k_blob, @object
varnel_cl100k_blob:
  .incbin "{path}"
  .globl varnel_cl100k_blob_end
  .hidden varnel_cl100k_blob_end
varnel_cl100k_blob_end:
  .byte 0
  .size varnel_cl100k_blob, varnel_cl100k_blob_end - varnel_cl100k_blob
  .previous
  # blob sha256 {digest}
)");
"""


def write_if_changed(path, data):
    try:
        if open(path, "rb").read() == data:
            return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "wb") as out:
        out.write(data)
    os.replace(tmp, path)


def main(argv):
    if len(argv) != 5:
        sys.exit(__doc__)
    rank_file, sha256, out_blob, out_source = argv[1:]
    blob = build_blob(read_ranks(rank_file, sha256))
    write_if_changed(out_blob, blob)
    digest = hashlib.sha256(blob).hexdigest()
    source = SOURCE.format(digest=digest, path=os.path.abspath(out_blob))
    write_if_changed(out_source, source.encode())


if __name__ == "__main__":
    main(sys.argv)
