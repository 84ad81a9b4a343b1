#!/usr/bin/env python3
# A translation engine for `orvhtml translate --engine command:examples/upper-engine.py`:
# one JSON object a line in, one out. It "translates" by upper-casing, which keeps every
# character in its place, so the runs (offsets in characters) come back as they went.
import json, sys
for line in sys.stdin:
    request = json.loads(line)
    answer = {"text": request["text"].upper()}
    if "runs" in request:
        answer["runs"] = [{"start": r["start"], "length": r["length"]} for r in request["runs"]]
    print(json.dumps(answer), flush=True)
