#!/usr/bin/env python3
"""Writes the backup benchmark's corpus: the same bytes, names and times for the same
arguments on every machine.

    make_corpus.py OUT [--scale S] [--change PERCENT]

At scale 1 the corpus holds about 90 MB in 5000 files below OUT:
  text/      4000 small text files (500 B to 12 KB) that deflate to about a third
  binary/     500 small files of random bytes (1 to 40 KB) that do not deflate
  media/      300 pictures, songs and archives (.jpg .mp3 .png .zip .wmv), 20 to 200 KB
  large/        4 large files: two text files of 8 MB, two random ones of 10 MB
Every count scales with S; the large files stay four and grow with S.

--change PERCENT rewrites that share of the files of an existing corpus (chosen the same
way every time, spread over all kinds) with new contents of the same sizes and a later
time; --round R (1, 2, ...) makes each round's contents and times differ from the last.
"""
import argparse
import os
import random

WORDS = ("backup device cluster archive update restore card folder picture contact "
         "meeting budget report schedule project travel invoice customer weekly draft "
         "the a of to and in for on with by from at this that is are was").split()
EPOCH = 1767225600  # 2026-01-01 00:00:00 UTC: the files' modification times start here


def text_pool(rng, size):
    out = []
    length = 0
    while length < size:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 14)))
        line += " %d\n" % rng.randint(0, 99999)
        out.append(line)
        length += len(line)
    return "".join(out).encode()[:size]


def plan(scale):
    """(relative path, kind, size, seed) of every file, in a fixed order."""
    rng = random.Random(20260101)
    files = []
    for i in range(int(4000 * scale)):
        files.append(("text/d%03d/note%05d.txt" % (i // 100, i), "text", rng.randint(500, 12000), i))
    for i in range(int(500 * scale)):
        files.append(("binary/d%02d/blob%05d.bin" % (i // 100, i), "noise", rng.randint(1000, 40000), 100000 + i))
    extensions = (".jpg", ".mp3", ".png", ".zip", ".wmv")
    for i in range(int(300 * scale)):
        name = "media/d%02d/item%05d%s" % (i // 50, i, extensions[i % len(extensions)])
        files.append((name, "noise", rng.randint(20000, 200000), 200000 + i))
    files.append(("large/log-a.txt", "text", int(8 * 1024 * 1024 * scale), 300001))
    files.append(("large/log-b.txt", "text", int(8 * 1024 * 1024 * scale), 300002))
    files.append(("large/video-a.bin", "noise", int(10 * 1024 * 1024 * scale), 300003))
    files.append(("large/video-b.bin", "noise", int(10 * 1024 * 1024 * scale), 300004))
    return files


class Writer:
    def __init__(self, out):
        self.out = out
        self.pool = text_pool(random.Random(7), 1 << 20)

    def content(self, kind, size, seed):
        rng = random.Random(seed)
        if kind == "noise":
            return rng.randbytes(size)
        pieces = []
        left = size
        while left > 0:
            start = rng.randrange(0, len(self.pool) - 4096)
            n = min(left, rng.randint(256, 4096))
            pieces.append(self.pool[start:start + n])
            left -= n
        return b"".join(pieces)

    def write(self, path, data, when):
        full = os.path.join(self.out, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        os.utime(full, (when, when))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("out")
    parser.add_argument("--scale", type=float, default=1)
    parser.add_argument("--change", type=float, default=0.0)
    parser.add_argument("--round", type=int, default=1)
    args = parser.parse_args()
    writer = Writer(args.out)
    files = plan(args.scale)
    if args.change > 0:
        step = max(1, int(round(100.0 / args.change)))
        changed = 0
        for index in range(0, len(files), step):
            path, kind, size, seed = files[index]
            writer.write(path, writer.content(kind, size, seed + 7777777 * args.round), EPOCH + 86400 * args.round)
            changed += 1
        print("changed %d of %d files" % (changed, len(files)))
        return
    total = 0
    for index, (path, kind, size, seed) in enumerate(files):
        writer.write(path, writer.content(kind, size, seed), EPOCH + index)
        total += size
    print("wrote %d files, %d bytes" % (len(files), total))


if __name__ == "__main__":
    main()
