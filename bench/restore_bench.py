#!/usr/bin/env python3
"""Times a restore of the benchmark corpus against unzip of the same archives.

    bench/restore_bench.py [--build DIR | --bin DIR] [--work DIR] [--scale S] [--repeat N]

--build DIR makes a release build of tbackup and talvo-device there (build/bench-release by
default); --bin DIR takes the programs of an existing build instead. --work DIR keeps the
devices there (default: a temporary folder, removed afterwards); a folder on tmpfs
(/dev/shm) takes the disk out of the figures.

The corpus of make_corpus.py is put below \\Data\\ of an emulated device and backed up once
(compression "Normal", deflate 6). Then, as medians of N runs (wall time of the whole
process):
  restore   tbackup restore of the set onto a fresh device that holds nothing but a copy
            of the project and its set
  unzip     unzip -q of the same archives (the large-file archives and the clusters) into
            an empty folder
Preparing the fresh device and the empty folder is not timed, and what they wrote is
flushed to the disk before each timed run. Peak memory is the largest
resident set of the process (/usr/bin/time).
"""
import os
import shutil
import subprocess
import sys

from bench_util import (BENCH_PROJECT as PROJECT, BENCH_PROJECT_HOST as PROJECT_HOST, arguments,
                        backed_up_corpus, corpus_size, count_files, median, prepare, run)


class Bench:
    def __init__(self, bin_dir, work, scale):
        self.tbackup = os.path.join(bin_dir, "tbackup")
        self.talvo_device = os.path.join(bin_dir, "talvo-device")
        self.work = work
        self.source = os.path.join(work, "source")
        self.data, self.project, self.set = backed_up_corpus(bin_dir, self.source, scale)
        self.runs = 0

    def device(self, args):
        subprocess.run([self.talvo_device] + args, check=True, stdout=subprocess.DEVNULL)

    def restore(self):
        """A fresh device holding only the project and its set, then the timed restore."""
        self.runs += 1
        target = os.path.join(self.work, "target-%d" % self.runs)
        self.device(["create", target])
        shutil.copytree(self.project, os.path.join(target, "fs", PROJECT_HOST))
        os.sync()  # the copy's writeback is not the restore's
        result = run([self.tbackup, "--device", target, "restore", "latest", "--project", PROJECT, "--yes",
                      "--no-stop-apps", "--no-progress"])
        restored = os.path.join(target, "fs", "Data")
        if count_files(restored) != count_files(self.data):
            sys.exit("the restore wrote %d files of %d" % (count_files(restored), count_files(self.data)))
        shutil.rmtree(target)
        return result

    def unzip(self):
        """The same archives into an empty folder: the clusters and the large-file archives."""
        self.runs += 1
        out = os.path.join(self.work, "unzip-%d" % self.runs)
        os.makedirs(out)
        os.sync()  # the last run's writeback is not this one's
        # Entry names carry backslashes, about which unzip warns (exit code 1) and which it
        # turns into folders; both passes run in one process each over all archives.
        large = run(["unzip", "-q", "-o", os.path.join(self.set, "*.zip"), "-d", out], allowed=(0, 1))
        small = run(["unzip", "-q", "-o", os.path.join(self.set, "smll", "*.zip"), "-d", out], allowed=(0, 1))
        files = count_files(out)
        if files != count_files(self.data):
            sys.exit("unzip wrote %d files of %d" % (files, count_files(self.data)))
        shutil.rmtree(out)
        return large[0] + small[0], max(large[1], small[1])


def main():
    args = arguments(__doc__).parse_args()
    bin_dir, work, filesystem = prepare(args, ("unzip",), "talvo-restore-bench-")
    try:
        b = Bench(bin_dir, work, args.scale)
        corpus_files, corpus_bytes = corpus_size(b.data)
        archives = count_files(b.set) - 3  # less the set's descriptive files
        # Interleaved, so that both meet the machine in the same state.
        restored, unzipped = [], []
        for _ in range(args.repeat):
            restored.append(b.restore())
            unzipped.append(b.unzip())
        restored, unzipped = median(restored), median(unzipped)
    finally:
        if args.work is None:
            shutil.rmtree(work, ignore_errors=True)

    print("corpus: %d files, %.1f MB (scale %d) in about %d archives; medians of %d runs; work folder on %s" %
          (corpus_files, corpus_bytes / 1e6, args.scale, archives, args.repeat, filesystem))
    print()
    print("| run | tbackup restore | unzip -q | ratio |")
    print("|---|---|---|---|")
    print("| wall time | %.2f s | %.2f s | %.2f |" % (restored[0], unzipped[0], restored[0] / unzipped[0]))
    print("| peak memory | %.1f MB | %.1f MB | |" % (restored[1] / 1024, unzipped[1] / 1024))


if __name__ == "__main__":
    main()
