#!/usr/bin/env python3
"""Times a backup of the benchmark corpus against the tools people use instead.

    bench/backup_bench.py [--build DIR | --bin DIR] [--work DIR] [--scale S] [--repeat N] [--memory-scale M]

--build DIR makes a release build of tbackup and talvo-device there (build/bench-release by
default); --bin DIR takes the programs of an existing build instead. --work DIR keeps the
devices and copies there (default: a temporary folder, removed afterwards); a folder on
tmpfs (/dev/shm) takes the disk out of the figures.

On one emulated device holding the corpus of make_corpus.py below \\Data\\, at the same
compression level (deflate 6, zip's default and the project's "Normal"):
  full       tbackup backup into a new set          against  zip -r -6 of the same folder
  unchanged  tbackup backup --update, nothing new    against  the full backup, rsync -a
  1 %        the same after 1 % of the files changed against  the full backup, rsync -a
Each figure is the median of N runs (wall time). Peak memory is the largest resident set
of the process (/usr/bin/time), for the corpus at scale S and at scale M, to show whether
it follows the size of what is backed up.
"""
import os
import shutil
import subprocess
import sys
import tempfile

from bench_util import HERE, arguments, build, filesystem_of, median, run
PROJECT_FOLDER = "\\My Documents\\TalvoBackup\\Bench\\"


class Bench:
    def __init__(self, bin_dir, work, scale):
        self.tbackup = os.path.join(bin_dir, "tbackup")
        self.device = os.path.join(work, "device-%d" % scale)
        self.fs = os.path.join(self.device, "fs")
        self.data = os.path.join(self.fs, "Data")
        self.mirror = os.path.join(work, "mirror-%d" % scale)
        self.zip_out = os.path.join(work, "corpus-%d.zip" % scale)
        self.scale = scale
        shutil.rmtree(self.device, ignore_errors=True)
        shutil.rmtree(self.mirror, ignore_errors=True)
        subprocess.run([os.path.join(bin_dir, "talvo-device"), "create", self.device], check=True,
                       stdout=subprocess.DEVNULL)
        os.makedirs(os.path.join(self.fs, "My Documents"))
        subprocess.run([sys.executable, os.path.join(HERE, "make_corpus.py"), self.data, "--scale", str(scale)],
                       check=True, stdout=subprocess.DEVNULL)
        self.tb(["project", "new", "Bench", "--location", "internal", "--compression", "normal", "--yes"])
        self.tb(["select", PROJECT_FOLDER, "--categories", "files", "--add", "\\Data\\"])
        self.round = 0
        self.clock_offset = 0
        self.talvo_device = os.path.join(bin_dir, "talvo-device")

    def tb(self, args):
        subprocess.run([self.tbackup, "--device", self.device] + args, check=True, stdout=subprocess.DEVNULL)

    def backup_argv(self, update):
        argv = [self.tbackup, "--device", self.device, "backup", "--project", "Bench", "--no-progress"]
        return argv + (["--update"] if update else [])

    def full_backup(self):
        # Each new set needs a name of its own (a later minute). The earlier sets stay until
        # the end: deleting thousands of files just before a run slows the creation of new
        # ones on some file systems, which no user's backup meets.
        self.clock_offset += 120
        subprocess.run([self.talvo_device, "--device", self.device, "set", "clock-offset", str(self.clock_offset)],
                       check=True, stdout=subprocess.DEVNULL)
        return run(self.backup_argv(False))

    def update(self):
        return run(self.backup_argv(True))

    def zip(self):
        if os.path.exists(self.zip_out):
            os.unlink(self.zip_out)
        return run(["zip", "-r", "-6", "-q", self.zip_out, "Data"], cwd=self.fs)

    def rsync(self):
        return run(["rsync", "-a", self.data + "/", self.mirror + "/"])

    def change_one_percent(self):
        self.round += 1
        subprocess.run([sys.executable, os.path.join(HERE, "make_corpus.py"), self.data, "--scale", str(self.scale),
                        "--change", "1", "--round", str(self.round)], check=True, stdout=subprocess.DEVNULL)


def main():
    parser = arguments(__doc__)
    parser.add_argument("--memory-scale", type=int, default=3)
    args = parser.parse_args()
    for tool in ("zip", "rsync", "/usr/bin/time"):
        if shutil.which(tool) is None:
            sys.exit("%s is needed (scripts/setup installs it)" % tool)
    bin_dir = args.bin or build(args.build)
    work = args.work or tempfile.mkdtemp(prefix="talvo-bench-")
    os.makedirs(work, exist_ok=True)
    filesystem = filesystem_of(work)
    try:
        b = Bench(bin_dir, work, args.scale)
        corpus_bytes = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(b.data) for f in fs)
        corpus_files = sum(len(fs) for _, _, fs in os.walk(b.data))
        full = median([b.full_backup() for _ in range(args.repeat)])
        zipped = median([b.zip() for _ in range(args.repeat)])
        b.rsync()  # the mirror starts complete
        unchanged = median([b.update() for _ in range(args.repeat)])
        rsync_unchanged = median([b.rsync() for _ in range(args.repeat)])
        changed, rsync_changed = [], []
        for _ in range(args.repeat):
            b.change_one_percent()
            changed.append(b.update())
            rsync_changed.append(b.rsync())
        changed, rsync_changed = median(changed), median(rsync_changed)

        big = Bench(bin_dir, work, args.memory_scale)
        big_full = big.full_backup()
        big_zip = big.zip()
        big_bytes = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(big.data) for f in fs)
        big_files = sum(len(fs) for _, _, fs in os.walk(big.data))
        shutil.rmtree(big.device, ignore_errors=True)
    finally:
        if args.work is None:
            shutil.rmtree(work, ignore_errors=True)

    mb = 1e6
    print("corpus: %d files, %.1f MB (scale %d); medians of %d runs; work folder on %s" %
          (corpus_files, corpus_bytes / mb, args.scale, args.repeat, filesystem))
    print()
    print("| run | tbackup | peer | ratio |")
    print("|---|---|---|---|")
    print("| full backup vs zip -r -6 | %.2f s | %.2f s | %.2f |" % (full[0], zipped[0], full[0] / zipped[0]))
    print("| update, nothing changed, vs full backup | %.3f s | %.2f s | %.1f %% |" %
          (unchanged[0], full[0], 100 * unchanged[0] / full[0]))
    print("| update, nothing changed, vs rsync -a | %.3f s | %.3f s | %.2f |" %
          (unchanged[0], rsync_unchanged[0], unchanged[0] / rsync_unchanged[0]))
    print("| update, 1 %% changed, vs full backup | %.3f s | %.2f s | %.1f %% |" %
          (changed[0], full[0], 100 * changed[0] / full[0]))
    print("| update, 1 %% changed, vs rsync -a | %.3f s | %.3f s | %.2f |" %
          (changed[0], rsync_changed[0], changed[0] / rsync_changed[0]))
    print()
    print("| peak memory (max RSS) | scale %d: %d files, %.0f MB | scale %d: %d files, %.0f MB |" %
          (args.scale, corpus_files, corpus_bytes / mb, args.memory_scale, big_files, big_bytes / mb))
    print("|---|---|---|")
    print("| tbackup full backup | %.1f MB | %.1f MB |" % (full[1] / 1024, big_full[1] / 1024))
    print("| tbackup update (1 %% changed) | %.1f MB | |" % (changed[1] / 1024))
    print("| zip -r | %.1f MB | %.1f MB |" % (zipped[1] / 1024, big_zip[1] / 1024))


if __name__ == "__main__":
    main()
