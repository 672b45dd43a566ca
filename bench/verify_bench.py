#!/usr/bin/env python3
"""Times the deep integrity check against unzip -t and verify against diff -r.

    bench/verify_bench.py [--build DIR | --bin DIR] [--work DIR] [--scale S] [--repeat N]

--build DIR makes a release build of tbackup and talvo-device there (build/bench-release by
default); --bin DIR takes the programs of an existing build instead. --work DIR keeps the
device there (default: a temporary folder, removed afterwards); a folder on tmpfs
(/dev/shm) takes the disk out of the figures.

The corpus of make_corpus.py is put below \\Data\\ of an emulated device and backed up once
(compression "Normal", deflate 6). Then, as medians of N interleaved runs (wall time of the
whole process):
  check     tbackup check --deep: every entry of the set read and its CRC-32 recomputed
  unzip -t  unzip -tq of the same archives (the large-file archives and the clusters)
  verify    tbackup verify: every file of the device's \\Data\\ compared byte for byte
            with its stored copy (inflated on the fly)
  diff -r   diff -rq of the device's folder against a copy of the set extracted
            beforehand (not timed): the same byte-for-byte comparison of every file, with
            the inflating already done
Peak memory is the largest resident set of the process (/usr/bin/time).
"""
import os
import shutil
import subprocess
import sys

from bench_util import BENCH_PROJECT as PROJECT, arguments, backed_up_corpus, corpus_size, count_files, median, \
    prepare, run


class Bench:
    def __init__(self, bin_dir, work, scale):
        self.tbackup = os.path.join(bin_dir, "tbackup")
        self.device_root = os.path.join(work, "device")
        self.data, _, self.set = backed_up_corpus(bin_dir, self.device_root, scale)
        # The extracted copy that diff compares with: entry names carry backslashes, which
        # unzip turns into folders below the kind prefix ("FI/Data/...").
        self.extracted = os.path.join(work, "extracted")
        for pattern in (os.path.join(self.set, "*.zip"), os.path.join(self.set, "smll", "*.zip")):
            subprocess.run(["unzip", "-q", "-o", pattern, "-d", self.extracted], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        self.extracted_data = os.path.join(self.extracted, "FI", "Data")
        if count_files(self.extracted_data) != count_files(self.data):
            sys.exit("the extracted copy holds %d files of %d" % (count_files(self.extracted_data),
                                                                  count_files(self.data)))

    def check(self):
        return run([self.tbackup, "--device", self.device_root, "check", "--deep", "--project", PROJECT,
                    "--no-progress"])

    def unzip_test(self):
        # Both passes in one process each over all archives; backslash names make unzip
        # warn (exit code 1).
        large = run(["unzip", "-tq", os.path.join(self.set, "*.zip")], allowed=(0, 1))
        small = run(["unzip", "-tq", os.path.join(self.set, "smll", "*.zip")], allowed=(0, 1))
        return large[0] + small[0], max(large[1], small[1])

    def verify(self):
        return run([self.tbackup, "--device", self.device_root, "verify", "--project", PROJECT, "--no-progress"])

    def diff(self):
        return run(["diff", "-rq", self.data, self.extracted_data])


def main():
    args = arguments(__doc__).parse_args()
    bin_dir, work, filesystem = prepare(args, ("unzip", "diff"), "talvo-verify-bench-")
    try:
        b = Bench(bin_dir, work, args.scale)
        corpus_files, corpus_bytes = corpus_size(b.data)
        archives = count_files(b.set) - 3  # less the set's descriptive files
        # Interleaved, so that all meet the machine in the same state.
        checked, tested, verified, diffed = [], [], [], []
        for _ in range(args.repeat):
            checked.append(b.check())
            tested.append(b.unzip_test())
            verified.append(b.verify())
            diffed.append(b.diff())
        checked, tested, verified, diffed = median(checked), median(tested), median(verified), median(diffed)
    finally:
        if args.work is None:
            shutil.rmtree(work, ignore_errors=True)

    print("corpus: %d files, %.1f MB (scale %d) in about %d archives; medians of %d runs; work folder on %s" %
          (corpus_files, corpus_bytes / 1e6, args.scale, archives, args.repeat, filesystem))
    print()
    print("| run | tbackup | peer | ratio | tbackup peak memory | peer peak memory |")
    print("|---|---|---|---|---|---|")
    print("| check --deep / unzip -tq | %.2f s | %.2f s | %.2f | %.1f MB | %.1f MB |" %
          (checked[0], tested[0], checked[0] / tested[0], checked[1] / 1024, tested[1] / 1024))
    print("| verify / diff -rq of an extracted copy | %.2f s | %.2f s | %.2f | %.1f MB | %.1f MB |" %
          (verified[0], diffed[0], verified[0] / diffed[0], verified[1] / 1024, diffed[1] / 1024))


if __name__ == "__main__":
    main()
