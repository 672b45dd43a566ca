"""What the benchmark scripts share: timed runs of a program with its peak memory, a
release build of the programs, the common arguments and work folder, a device with the
corpus backed up once, medians, and the file system a folder lies on."""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)


def run(argv, cwd=None, allowed=(0,), env=None):
    """Runs argv under /usr/bin/time; returns (seconds, peak resident kB). An exit code
    outside `allowed` ends the benchmark with the program's error output."""
    fd, report = tempfile.mkstemp()
    os.close(fd)
    command = ["/usr/bin/time", "-f", "%M", "-o", report] + argv
    start = time.perf_counter()
    done = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    with open(report) as f:
        lines = [l for l in f.read().split("\n") if l.strip()]
    os.unlink(report)
    if done.returncode not in allowed:
        sys.exit("failed (%d): %s\n%s" % (done.returncode, " ".join(argv), done.stderr.decode(errors="replace")))
    return seconds, int(lines[-1])


def build(build_dir):
    """A release build of tbackup and talvo-device in build_dir; returns its bin folder."""
    subprocess.run(["cmake", "-S", REPO, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DTALVO_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "--target", "tbackup", "talvo-device"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "bin")


def filesystem_of(path):
    done = subprocess.run(["df", "--output=fstype", path], stdout=subprocess.PIPE, text=True)
    lines = done.stdout.split()
    return lines[-1] if done.returncode == 0 and lines else "?"


def median(results):
    """The median time and the largest peak memory of (seconds, kB) results."""
    return statistics.median(r[0] for r in results), max(r[1] for r in results)


def arguments(doc):
    """The options every corpus benchmark takes; more may be added before parse_args."""
    parser = argparse.ArgumentParser(description=doc.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(REPO, "build", "bench-release"))
    parser.add_argument("--bin", default=None)
    parser.add_argument("--work", default=None)
    parser.add_argument("--scale", type=int, default=1)
    parser.add_argument("--repeat", type=int, default=3)
    return parser


def prepare(args, tools, prefix):
    """Checks the peer tools, builds (or takes) the programs and makes the work folder;
    returns (bin folder, work folder, its file system)."""
    for tool in tuple(tools) + ("/usr/bin/time",):
        if shutil.which(tool) is None:
            sys.exit("%s is needed (scripts/setup installs it)" % tool)
    bin_dir = args.bin or build(args.build)
    work = args.work or tempfile.mkdtemp(prefix=prefix)
    os.makedirs(work, exist_ok=True)
    return bin_dir, work, filesystem_of(work)


def count_files(folder):
    return sum(len(fs) for _, _, fs in os.walk(folder))


def corpus_size(folder):
    """(files, bytes) below folder."""
    return count_files(folder), sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(folder) for f in fs)


BENCH_PROJECT = "Bench"
BENCH_PROJECT_HOST = os.path.join("My Documents", "TalvoBackup", BENCH_PROJECT)


def backed_up_corpus(bin_dir, device_root, scale):
    """A new device at device_root with the corpus below \\Data\\ and a project "Bench"
    (internal storage, compression "Normal") that selects just that folder, backed up
    once. Returns (host folder of the data, host folder of the project, host folder of
    its one set)."""
    tbackup = os.path.join(bin_dir, "tbackup")
    shutil.rmtree(device_root, ignore_errors=True)
    subprocess.run([os.path.join(bin_dir, "talvo-device"), "create", device_root], check=True,
                   stdout=subprocess.DEVNULL)
    fs = os.path.join(device_root, "fs")
    os.makedirs(os.path.join(fs, "My Documents"))
    data = os.path.join(fs, "Data")
    subprocess.run([sys.executable, os.path.join(HERE, "make_corpus.py"), data, "--scale", str(scale)],
                   check=True, stdout=subprocess.DEVNULL)
    for args in (["project", "new", BENCH_PROJECT, "--location", "internal", "--compression", "normal", "--yes"],
                 ["select", "--project", BENCH_PROJECT, "--categories", "files", "--add", "\\Data\\"],
                 ["backup", "--project", BENCH_PROJECT, "--no-progress"]):
        subprocess.run([tbackup, "--device", device_root] + args, check=True, stdout=subprocess.DEVNULL)
    project = os.path.join(fs, BENCH_PROJECT_HOST)
    sets = [d for d in os.listdir(project) if os.path.isdir(os.path.join(project, d))]
    if len(sets) != 1:
        sys.exit("expected one set in %s, found %s" % (project, sets))
    return data, project, os.path.join(project, sets[0])
