#!/usr/bin/env python3
"""orvhtml review: the time from saving a correction to the page shown again, beside a full
translate of the same page from the memory, for a 50 KB and a 900 KB page of the corpus.

    bench/review/review_bench.py [BUILD_DIR]        (RUNS=N: the median of N runs, default 5)

Each page is first translated with the pseudo engine into a fresh memory. "save + show" is one
POST of a correction to api/save (the correction kept as reviewed, the page rendered again from
the memory) and the GET of the page that follows it, as the review page does; "translate" is
`orvhtml translate PAGE --out-dir ... --memory ...` of the same page, every text in the memory.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/release"))
ORVHTML = os.path.join(BUILD, "bin/orvhtml")
RUNS = int(os.environ.get("RUNS", "5"))
PAGES = [
    ("50 KB", "tests/corpus/pages/gentlyweb-objectcache/ObjectCache.html"),
    ("900 KB", "tests/corpus/pages/bash-bashref/bashref.html"),
]


def median_seconds(action):
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        action()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def bench(label, page, folder):
    env = dict(os.environ, ORV_REGISTRY_FILE=os.path.join(folder, "registry.db"),
               ORV_MEMORY_FILE=os.path.join(folder, "memory.db"))
    site = os.path.join(folder, "site")
    shutil.copytree(os.path.dirname(os.path.join(ROOT, page)), site)
    name = os.path.basename(page)
    run = lambda *args: subprocess.run([ORVHTML, *args], cwd=folder, env=env, check=True,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run("translate", "site", "--out-dir", "out", "--quiet")
    translate = median_seconds(lambda: run("translate", os.path.join("site", name), "--out-dir", "again",
                                           "--quiet"))

    server = subprocess.Popen([ORVHTML, "review", "out", "--source", "site"], cwd=folder, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        url = server.stdout.readline().strip()
        texts = json.load(urllib.request.urlopen(url + "api/page?path=" + name))["texts"]
        plain = [t for t in texts if not t["formatted"]]
        text = (plain or texts)[len(plain or texts) // 2]
        count = [0]

        def save_and_show():
            count[0] += 1
            translation = text["translation"] + " (%d)" % count[0] if not text["formatted"] else text["translation"]
            body = json.dumps({"path": name, "id": text["id"], "translation": translation}).encode()
            request = urllib.request.Request(url + "api/save", data=body,
                                             headers={"Content-Type": "application/json"})
            urllib.request.urlopen(request).read()
            urllib.request.urlopen(url + "view/" + name).read()

        saved = median_seconds(save_and_show)
    finally:
        server.terminate()
        server.wait()
    size = os.path.getsize(os.path.join(ROOT, page))
    print("%-7s %-40s %6d texts  save + show %.3f s   translate from the memory %.3f s" %
          (label, name + " (%d bytes)" % size, len(texts), saved, translate))


def main():
    print("orvhtml review, median of %d runs; load: %s" % (RUNS, " ".join(open("/proc/loadavg").read().split()[:3])))
    for label, page in PAGES:
        folder = tempfile.mkdtemp(prefix="orvhtml-review-bench-")
        try:
            bench(label, page, folder)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    print("target: save + show under 0.3 s for the 900 KB page")


main()
