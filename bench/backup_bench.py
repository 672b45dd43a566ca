#!/usr/bin/env python3
"""Times a backup of the benchmark corpus against the tools people use instead.

    bench/backup_bench.py [--build DIR | --bin DIR] [--work DIR] [--scale S] [--repeat N]
                          [--memory-scales A,B]

--build DIR makes a release build of tbackup and talvo-device there (build/bench-release by
default); --bin DIR takes the programs of an existing build instead. --work DIR keeps the
devices and copies there (default: a temporary folder, removed afterwards); a folder on
tmpfs (/dev/shm) takes the disk out of the figures.

On one emulated device holding the corpus of make_corpus.py below \\Data\\, at the same
compression level (deflate 6, zip's default and the project's "Normal"):
  full       tbackup backup into a new set (all processors, then 2 and 1 compression
             threads)                              against  zip -r -6, tar | pigz -6 and
                                                            7zz a -tzip -mx5 -mmt of the folder
  unchanged  tbackup backup --update, nothing new    against  the full backup, rsync -a
  1 %        the same after 1 % of the files changed against  the full backup, rsync -a and
                                                            zip -u of the zip made before
Each figure is the median of N runs (wall time). Peak memory is the largest resident set
of the process (/usr/bin/time) of the full backup and of an update, for the corpus at
scale S and at the memory scales, to show whether it follows the size of what is backed up.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from bench_util import HERE, REPO, build, filesystem_of, median, run


class Bench:
    def __init__(self, bin_dir, work, scale):
        self.tbackup = os.path.join(bin_dir, "tbackup")
        self.device = os.path.join(work, "device-%g" % scale)
        self.fs = os.path.join(self.device, "fs")
        self.data = os.path.join(self.fs, "Data")
        self.mirror = os.path.join(work, "mirror-%g" % scale)
        self.zip_out = os.path.join(work, "corpus-%g.zip" % scale)
        self.scale = scale
        shutil.rmtree(self.device, ignore_errors=True)
        shutil.rmtree(self.mirror, ignore_errors=True)
        subprocess.run([os.path.join(bin_dir, "talvo-device"), "create", self.device], check=True,
                       stdout=subprocess.DEVNULL)
        os.makedirs(os.path.join(self.fs, "My Documents"))
        subprocess.run([sys.executable, os.path.join(HERE, "make_corpus.py"), self.data, "--scale", str(scale)],
                       check=True, stdout=subprocess.DEVNULL)
        self.tb(["project", "new", "Bench", "--location", "internal", "--compression", "normal", "--yes"])
        self.tb(["select", "--project", "Bench", "--categories", "files", "--add", "\\Data\\"])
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
        return self.full_backup_with(0)

    def update(self):
        return run(self.backup_argv(True))

    def files_and_bytes(self):
        sizes = [os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(self.data) for f in fs]
        return len(sizes), sum(sizes)

    def full_backup_with(self, cpus):
        self.clock_offset += 120
        subprocess.run([self.talvo_device, "--device", self.device, "set", "clock-offset", str(self.clock_offset)],
                       check=True, stdout=subprocess.DEVNULL)
        return run(self.backup_argv(False), env=dict(os.environ, TALVO_CPUS=str(cpus)))

    def zip(self):
        if os.path.exists(self.zip_out):
            os.unlink(self.zip_out)
        return run(["zip", "-r", "-6", "-q", self.zip_out, "Data"], cwd=self.fs)

    def zip_update(self):
        return run(["zip", "-u", "-r", "-6", "-q", self.zip_out, "Data"], cwd=self.fs, allowed=(0, 12))

    def tar_pigz(self):
        out = self.zip_out + ".tar.gz"
        return run(["sh", "-c", "tar -cf - Data | pigz -6 > '%s'" % out], cwd=self.fs)

    def seven_zip(self):
        out = self.zip_out + ".7z.zip"
        if os.path.exists(out):
            os.unlink(out)
        return run(["7zz", "a", "-tzip", "-mx5", "-mmt", "-bd", "-bso0", "-bsp0", out, "Data"], cwd=self.fs)

    def rsync(self):
        return run(["rsync", "-a", self.data + "/", self.mirror + "/"])

    def set_bytes(self):
        """The size of the newest set, for comparing the output sizes of runs."""
        sets = os.path.join(self.fs, "My Documents", "TalvoBackup", "Bench")
        newest = max((d for d in os.listdir(sets) if os.path.isdir(os.path.join(sets, d))),
                     key=lambda d: os.path.getmtime(os.path.join(sets, d)))
        root = os.path.join(sets, newest)
        return sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(root) for f in fs)

    def change_one_percent(self):
        self.round += 1
        subprocess.run([sys.executable, os.path.join(HERE, "make_corpus.py"), self.data, "--scale", str(self.scale),
                        "--change", "1", "--round", str(self.round)], check=True, stdout=subprocess.DEVNULL)


def ratio_row(what, ours, peer, digits=2):
    return "| %s | %.*f s | %.*f s | %.2f |" % (what, digits, ours, digits, peer, ours / peer)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(REPO, "build", "bench-release"))
    parser.add_argument("--bin", default=None)
    parser.add_argument("--work", default=None)
    parser.add_argument("--scale", type=float, default=1)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--memory-scales", default="0.5,2")
    args = parser.parse_args()
    for tool in ("zip", "rsync", "pigz", "tar", "7zz", "/usr/bin/time"):
        if shutil.which(tool) is None:
            sys.exit("%s is needed (scripts/setup installs it)" % tool)
    bin_dir = args.bin or build(args.build)
    work = args.work or tempfile.mkdtemp(prefix="talvo-bench-")
    os.makedirs(work, exist_ok=True)
    filesystem = filesystem_of(work)
    memory = []  # (scale, files, bytes, full peak kB, update peak kB)
    try:
        b = Bench(bin_dir, work, args.scale)
        corpus_files, corpus_bytes = b.files_and_bytes()
        full, two, one, zipped, pigz, seven = [], [], [], [], [], []
        load_before = os.getloadavg()[0]
        for _ in range(args.repeat):  # interleaved, so that the load of the machine hits all alike
            full.append(b.full_backup())
            full_bytes = b.set_bytes()
            two.append(b.full_backup_with(2))
            one.append(b.full_backup_with(1))
            one_bytes = b.set_bytes()
            zipped.append(b.zip())
            pigz.append(b.tar_pigz())
            seven.append(b.seven_zip())
        load_after = os.getloadavg()[0]
        full, two, one, zipped, pigz, seven = map(median, (full, two, one, zipped, pigz, seven))
        b.rsync()  # the mirror starts complete
        unchanged = median([b.update() for _ in range(args.repeat)])
        rsync_unchanged = median([b.rsync() for _ in range(args.repeat)])
        changed, rsync_changed, zip_changed = [], [], []
        for _ in range(args.repeat):
            b.change_one_percent()
            changed.append(b.update())
            rsync_changed.append(b.rsync())
            zip_changed.append(b.zip_update())
        changed, rsync_changed, zip_changed = map(median, (changed, rsync_changed, zip_changed))
        memory.append((args.scale, corpus_files, corpus_bytes, full[1], changed[1]))

        for scale in (float(s) for s in args.memory_scales.split(",") if s):
            other = Bench(bin_dir, work, scale)
            files, size = other.files_and_bytes()
            other_full = other.full_backup()
            other.change_one_percent()
            other_update = other.update()
            memory.append((scale, files, size, other_full[1], other_update[1]))
            shutil.rmtree(other.device, ignore_errors=True)
    finally:
        if args.work is None:
            shutil.rmtree(work, ignore_errors=True)

    mb = 1e6
    print("corpus: %d files, %.1f MB (scale %g); medians of %d runs; work folder on %s; %d processors" %
          (corpus_files, corpus_bytes / mb, args.scale, args.repeat, filesystem, os.cpu_count()))
    print("load average (1 minute) %.1f before the full backups, %.1f after them" % (load_before, load_after))
    print()
    print("| run | tbackup | peer | ratio |")
    print("|---|---|---|---|")
    print(ratio_row("full backup vs zip -r -6", full[0], zipped[0]))
    print(ratio_row("full backup vs tar \\| pigz -6", full[0], pigz[0]))
    print(ratio_row("full backup vs 7zz a -tzip -mmt", full[0], seven[0]))
    print(ratio_row("full backup, 2 threads, vs zip -r -6", two[0], zipped[0]))
    print(ratio_row("full backup, 1 thread, vs zip -r -6", one[0], zipped[0]))
    print("| update, nothing changed, vs full backup | %.3f s | %.2f s | %.1f %% |" %
          (unchanged[0], full[0], 100 * unchanged[0] / full[0]))
    print(ratio_row("update, nothing changed, vs rsync -a", unchanged[0], rsync_unchanged[0], 3))
    print("| update, 1 %% changed, vs full backup | %.3f s | %.2f s | %.1f %% |" %
          (changed[0], full[0], 100 * changed[0] / full[0]))
    print(ratio_row("update, 1 % changed, vs rsync -a", changed[0], rsync_changed[0], 3))
    print(ratio_row("update, 1 % changed, vs zip -u", changed[0], zip_changed[0], 3))
    print()
    print("set size: all threads %d bytes, 1 thread %d bytes (%.3f %%)" %
          (full_bytes, one_bytes, 100.0 * (full_bytes - one_bytes) / one_bytes))
    print()
    print("| peak memory (max RSS) | files | MB | full backup | update (1 % changed) |")
    print("|---|---|---|---|---|")
    for scale, files, size, full_kb, update_kb in sorted(memory):
        print("| scale %g | %d | %.0f | %.1f MB | %.1f MB |" % (scale, files, size / mb, full_kb / 1024, update_kb / 1024))
    print("| zip -r, scale %g | | | %.1f MB | |" % (args.scale, zipped[1] / 1024))


if __name__ == "__main__":
    main()
