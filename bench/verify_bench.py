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
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from bench_util import HERE, REPO, build, filesystem_of, median, run
PROJECT = "Bench"
PROJECT_HOST = os.path.join("My Documents", "TalvoBackup", PROJECT)


class Bench:
    def __init__(self, bin_dir, work, scale):
        self.tbackup = os.path.join(bin_dir, "tbackup")
        self.talvo_device = os.path.join(bin_dir, "talvo-device")
        self.device_root = os.path.join(work, "device")
        shutil.rmtree(self.device_root, ignore_errors=True)
        subprocess.run([self.talvo_device, "create", self.device_root], check=True, stdout=subprocess.DEVNULL)
        fs = os.path.join(self.device_root, "fs")
        os.makedirs(os.path.join(fs, "My Documents"))
        self.data = os.path.join(fs, "Data")
        subprocess.run([sys.executable, os.path.join(HERE, "make_corpus.py"), self.data, "--scale", str(scale)],
                       check=True, stdout=subprocess.DEVNULL)
        self.tb(["project", "new", PROJECT, "--location", "internal", "--compression", "normal", "--yes"])
        self.tb(["select", "--project", PROJECT, "--categories", "files", "--add", "\\Data\\"])
        self.tb(["backup", "--project", PROJECT, "--no-progress"])
        project = os.path.join(fs, PROJECT_HOST)
        sets = [d for d in os.listdir(project) if os.path.isdir(os.path.join(project, d))]
        if len(sets) != 1:
            sys.exit("expected one set in %s, found %s" % (project, sets))
        self.set = os.path.join(project, sets[0])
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

    def tb(self, args):
        subprocess.run([self.tbackup, "--device", self.device_root] + args, check=True, stdout=subprocess.DEVNULL)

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


def count_files(folder):
    return sum(len(fs) for _, _, fs in os.walk(folder))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(REPO, "build", "bench-release"))
    parser.add_argument("--bin", default=None)
    parser.add_argument("--work", default=None)
    parser.add_argument("--scale", type=int, default=1)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    for tool in ("unzip", "diff", "/usr/bin/time"):
        if shutil.which(tool) is None:
            sys.exit("%s is needed (scripts/setup installs it)" % tool)
    bin_dir = args.bin or build(args.build)
    work = args.work or tempfile.mkdtemp(prefix="talvo-verify-bench-")
    os.makedirs(work, exist_ok=True)
    filesystem = filesystem_of(work)
    try:
        b = Bench(bin_dir, work, args.scale)
        corpus_bytes = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(b.data) for f in fs)
        corpus_files = count_files(b.data)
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
