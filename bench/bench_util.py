"""What the benchmark scripts share: timed runs of a program with its peak memory, a
release build of the programs, medians, and the file system a folder lies on."""
import os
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
