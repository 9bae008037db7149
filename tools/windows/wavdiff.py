#!/usr/bin/env python3
"""wavdiff.py A.wav B.wav: the largest sample difference of two WAV files of the same format
(16/24/32-bit PCM or 32-bit float), absolute and as a fraction of A's peak. Prints
"frames=N peak=P maxdiff=D relative=R"; exits 1 when the files differ in format or length."""
import struct
import sys
from array import array


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise SystemExit(f"{path}: not a WAV file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        chunk_id, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk_id == b"fmt ":
            tag, channels, rate = struct.unpack_from("<HHI", body, 0)
            bits = struct.unpack_from("<H", body, 14)[0]
            if tag == 0xFFFE:  # WAVE_FORMAT_EXTENSIBLE: the real tag opens the sub-format GUID
                tag = struct.unpack_from("<H", body, 24)[0]
            fmt = (tag, channels, rate, bits)
        elif chunk_id == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise SystemExit(f"{path}: no fmt or data chunk")
    tag, channels, rate, bits = fmt
    if tag == 3 and bits == 32:
        values = array("f")
        values.frombytes(samples)
    elif tag == 1 and bits in (16, 24, 32):
        width, scale = bits // 8, float(1 << (bits - 1))
        values = array("d", (int.from_bytes(samples[i:i + width], "little", signed=True) / scale
                             for i in range(0, len(samples) - width + 1, width)))
    else:
        raise SystemExit(f"{path}: unsupported format tag {tag}, {bits} bits")
    return fmt, values


def main():
    fmt_a, a = read_wav(sys.argv[1])
    fmt_b, b = read_wav(sys.argv[2])
    channels = fmt_a[1]
    if fmt_a != fmt_b or len(a) != len(b):
        print(f"format or length differs: {fmt_a} {len(a) // channels} frames, "
              f"{fmt_b} {len(b) // fmt_b[1]} frames")
        return 1
    peak = max((abs(x) for x in a), default=0.0)
    diff = max((abs(x - y) for x, y in zip(a, b)), default=0.0)
    relative = diff / peak if peak > 0 else 0.0
    print(f"frames={len(a) // channels} peak={peak:.6f} maxdiff={diff:.3e} relative={relative:.3e}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
