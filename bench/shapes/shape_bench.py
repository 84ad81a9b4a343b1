#!/usr/bin/env python3
"""How the time and memory of one page grow with its shape.

For each shape (N <b> in one <p>, N lines cut by <br>, N nested <div>, N nested <b>, each level
with a word of its own), orvhtml translates pages of growing N in structured and quick mode, with
the default extensions and with --as-specified. Printed per series: the seconds and the peak
resident size of each N, the exponent of time (the slope of log time over log N, fitted by least
squares over the runs of a tenth of a second or more: 1 is linear, 2 quadratic) and the peak
memory of the largest page divided by its size. With --before
BUILD the same runs of another build stand beside them. Then the stop latency (SIGTERM to the
program's end) on bashref and on one block of 100,000 lines, and the deep pages (50,000 nested DIVs,
100,000 unclosed B, 20,000 nested tables): exit status, seconds and peak memory.

  bench/shapes/shape_bench.py [--before OLD_BUILD] [--cap SECONDS] [--quick-only|--structured-only]
                              [--only TEXT] [--no-stop] [--no-deep] [BUILD]

A series stops growing once a run passes --cap seconds (default 60; a run is ended at four times
that): its exponent is fitted on the sizes it reached. A deep page is ended after --deep-timeout
seconds (default 120; shown as exit -9).
"""
import argparse
import math
import os
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def b_in_p(n):
    return "<html><body><p>" + "".join("<b>word%d</b> " % i for i in range(n)) + "</p></body></html>"


def br_lines(n):
    return "<html><body><p>" + "".join("line %d<br>" % i for i in range(n)) + "</p></body></html>"


def nested_div(n):
    return "<html><body>" + "".join("<div>w%d " % i for i in range(n)) + "</div>" * n + "</body></html>"


def nested_b(n):
    return "<html><body><p>" + "".join("<b>w%d " % i for i in range(n)) + "</b>" * n + "</p></body></html>"


SHAPES = [
    ("N <b> in a <p>", b_in_p, [1000, 2000, 4000, 8000, 16000, 32000, 64000]),
    ("N <br>", br_lines, [3000, 6000, 12500, 25000, 50000, 100000]),
    ("nested <div>", nested_div, [1000, 2000, 4000, 8000, 16000]),
    ("nested <b>", nested_b, [500, 1000, 2000, 4000, 8000]),
]

DEEP = [
    ("50,000 nested DIVs", "<html><body>" + "<div>" * 50000 + "deep text" + "</div>" * 50000 + "</body></html>"),
    ("100,000 unclosed B", "<html><body><p>" + "<b>" * 100000 + "deep text</p></body></html>"),
    ("20,000 nested tables", "<html><body>" + "<table><tr><td>" * 20000 + "deep text</body></html>"),
]


def run(orvhtml, page, out, mode, extra, timeout):
    """(exit status, seconds, peak resident bytes) of one translation."""
    env = dict(os.environ)
    # Each build registers its own component in a registry of its own.
    env["ORV_REGISTRY_FILE"] = os.path.join(os.environ["ORV_BENCH_WORK"], "registry-%x.db" % (hash(orvhtml) & 0xFFFFFFFF))
    started = time.monotonic()
    process = subprocess.Popen([orvhtml, "translate", "-q", page, "-o", out, "--mode", mode] + extra,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    # A run past its time is ended (it shows as killed, -9).
    timer = threading.Timer(timeout, process.kill)
    timer.start()
    try:
        _, status, usage = os.wait4(process.pid, 0)
    except KeyboardInterrupt:
        process.kill()
        raise
    finally:
        timer.cancel()
    seconds = time.monotonic() - started
    code = os.waitstatus_to_exitcode(status)
    process.returncode = code
    return code, seconds, usage.ru_maxrss * 1024


def stop_latency(orvhtml, page, out, mode, after):
    """Seconds from SIGTERM (sent `after` seconds into the run) to the program's end, and its exit
    status; None when the run ended before the signal."""
    env = dict(os.environ)
    env["ORV_REGISTRY_FILE"] = os.path.join(os.environ["ORV_BENCH_WORK"], "registry-%x.db" % (hash(orvhtml) & 0xFFFFFFFF))
    process = subprocess.Popen([orvhtml, "translate", "-q", page, "-o", out, "--mode", mode],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    try:
        process.wait(after)
        return None
    except subprocess.TimeoutExpired:
        pass
    signalled = time.monotonic()
    process.terminate()
    try:
        process.wait(30)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    return time.monotonic() - signalled, process.returncode


def exponent(points):
    # Runs shorter than a tenth of a second are mostly the program's start: fitted only when
    # nothing longer came.
    long_enough = [(n, t) for n, t in points if t >= 0.1]
    points = long_enough if len(long_enough) >= 2 else points
    points = [(math.log(n), math.log(max(t, 1e-3))) for n, t in points]
    if len(points) < 2:
        return float("nan")
    mean_x = sum(x for x, _ in points) / len(points)
    mean_y = sum(y for _, y in points) / len(points)
    num = sum((x - mean_x) * (y - mean_y) for x, y in points)
    den = sum((x - mean_x) ** 2 for x, _ in points)
    return num / den if den else float("nan")


def series(builds, folder, generate, sizes, mode, extra, cap):
    """Per build: [(n, seconds, peak, page bytes)] up to the cap."""
    results = {name: [] for name, _ in builds}
    for name, orvhtml in builds:
        for n in sizes:
            page = os.path.join(folder, "page-%d.html" % n)
            if not os.path.exists(page):
                with open(page, "w") as f:
                    f.write(generate(n))
            code, seconds, peak = run(orvhtml, page, os.path.join(folder, "out.html"), mode, extra, cap * 4)
            results[name].append((n, seconds, peak, os.path.getsize(page), code))
            if seconds > cap:
                break
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--before", help="another build folder, run beside")
    parser.add_argument("--cap", type=float, default=60.0)
    parser.add_argument("--quick-only", action="store_true")
    parser.add_argument("--structured-only", action="store_true")
    parser.add_argument("--no-deep", action="store_true")
    parser.add_argument("--only", help="the shapes whose title holds this text (\"nested\", \"<br>\")")
    parser.add_argument("--no-stop", action="store_true", help="without the stop latencies")
    parser.add_argument("--deep-timeout", type=float, default=120.0, help="seconds a deep page may take")
    args = parser.parse_args()
    builds = [("now", os.path.join(args.build, "bin", "orvhtml"))]
    if args.before:
        builds.insert(0, ("before", os.path.join(args.before, "bin", "orvhtml")))
    for _, orvhtml in builds:
        if not os.access(orvhtml, os.X_OK):
            sys.exit("no orvhtml at %s: build it first" % orvhtml)

    modes = [("structured", []), ("structured", ["--as-specified"]), ("quick", []), ("quick", ["--as-specified"])]
    if args.quick_only:
        modes = [m for m in modes if m[0] == "quick"]
    if args.structured_only:
        modes = [m for m in modes if m[0] == "structured"]

    with tempfile.TemporaryDirectory() as work:
        os.environ["ORV_BENCH_WORK"] = work
        os.environ["ORV_MEMORY_FILE"] = "none"
        print("machine: %d cores, load %.2f %.2f %.2f" % ((os.cpu_count() or 0,) + os.getloadavg()))
        print("%-16s %-26s %-7s %s" % ("shape", "mode", "build", "N: seconds / peak MB ... -> exponent, peak / size"))
        for title, generate, sizes in SHAPES:
            if args.only and args.only not in title:
                continue
            folder = os.path.join(work, generate.__name__)
            os.makedirs(folder, exist_ok=True)
            for mode, extra in modes:
                label = mode + (" " + " ".join(extra) if extra else "")
                results = series(builds, folder, generate, sizes, mode, extra, args.cap)
                for name, rows in results.items():
                    cells = " ".join("%d:%.2f/%.0f%s" % (n, t, peak / 2**20, "" if code == 0 else "!%d" % code)
                                     for n, t, peak, _, code in rows)
                    # Of the largest page: the smaller ones are mostly the program itself.
                    worst = rows[-1][2] / rows[-1][3] if rows else 0
                    print("%-16s %-26s %-7s %s -> %.2f, %.0fx" % (title, label, name, cells,
                                                                 exponent([(n, t) for n, t, _, _, _ in rows]), worst))
                sys.stdout.flush()
        if not args.no_stop:
            print("\nstop latency: seconds from SIGTERM to the end (exit status), the signal 0.3 / 0.6 / 0.9 s in")
            corpus = os.path.join(os.environ.get("ORV_CORPUS_DIR", os.path.join(ROOT, "tests", "corpus")), "pages")
            pages = [("bashref (corpus)", os.path.join(corpus, "bash-bashref", "bashref.html")),
                     ("100,000 <br> in one block", None)]
            for title, page in pages:
                if page is None:
                    page = os.path.join(work, "stop-block.html")
                    with open(page, "w") as f:
                        f.write(br_lines(100000))
                if not os.path.exists(page):
                    continue
                for mode in ("structured", "quick"):
                    for name, orvhtml in builds:
                        cells = []
                        for after in (0.3, 0.6, 0.9):
                            measured = stop_latency(orvhtml, page, os.path.join(work, "out.html"), mode, after)
                            cells.append("ended before" if measured is None else "%.3f (%d)" % measured)
                        print("%-26s %-11s %-7s %s" % (title, mode, name, "  ".join(cells)))
                        sys.stdout.flush()
        if not args.no_deep:
            print("\ndeep pages (exit status, seconds, peak MB)")
            for title, html in DEEP:
                page = os.path.join(work, "deep.html")
                with open(page, "w") as f:
                    f.write(html)
                for mode, extra in modes:
                    label = mode + (" " + " ".join(extra) if extra else "")
                    for name, orvhtml in builds:
                        code, seconds, peak = run(orvhtml, page, os.path.join(work, "out.html"), mode, extra,
                                                  args.deep_timeout)
                        print("%-22s %-26s %-7s exit %d, %.2f s, %.0f MB" % (title, label, name, code, seconds,
                                                                           peak / 2**20))
                        sys.stdout.flush()


if __name__ == "__main__":
    main()
