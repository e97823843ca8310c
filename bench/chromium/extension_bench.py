#!/usr/bin/env python3
"""The extension's routing in a running Chromium against the floor of the browser's own API
(docs/benchmark.md): N bookmarks in folders of 100, routed by the extension when the
administrator's setting turns to convert and reverted when it turns to revert, against the same N
updates made in parallel batches by a page that already knows the new addresses, in one
browser, rounds interleaved. Then the host alone: its cost per address, fed the same addresses in
the extension's batches.

    extension_bench.py --host VOSTRANE_HOST [--bookmarks N] [--repeat R] [--batch B]
"""

import argparse
import json
import os
import resource
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "browsers"))

from chromium_extension import Routing, many_address, many_index  # noqa: E402

PASS_SECONDS = 300
HOST_BATCH = 500  # bookmarks per route message, as the extension sends them


# The floor: each bookmark updated to its known address, `batch` updates at a time; its time in
# ms from the first call to the last answer.
JS_FLOOR = """
(async (updates, batch) => {
  const start = performance.now();
  for (let i = 0; i < updates.length; i += batch)
    await Promise.all(updates.slice(i, i + batch).map(
      ([id, url]) => chrome.bookmarks.update(id, {url})));
  return performance.now() - start;
})(%s, %d)"""

JS_IDS_BY_ADDRESS = """
chrome.bookmarks.getTree().then(tree => {
  const ids = {};
  const walk = node => { if (node.url) ids[node.url] = node.id; (node.children || []).forEach(walk); };
  walk(tree[0]);
  return ids;
})"""


class Bench:
    """The bookmarks made, and one browser with the extension, its setting off, kept running
    through every round."""

    def __init__(self, folder, host, count, batch):
        self.routing = Routing(folder, host)
        self.user_data = os.path.join(folder, "User Data")
        self.count = count
        self.batch = batch
        with self.routing.browser(self.user_data, extension=False) as browser:
            browser.make_many(count)
        self.marks = 0
        self.set_direction("off")
        self.browser = self.routing.browser(self.user_data)
        self.browser.watch_setting()
        self.browser.watch_changes()
        self.wait_for_setting()
        self.routed = False

    def close(self):
        self.browser.close()

    def set_direction(self, direction):
        self.marks += 1
        self.routing.set_policy(direction=direction, mark=self.marks)

    def wait_for_setting(self):
        arrived = self.browser.wait_for_setting(self.marks, PASS_SECONDS)
        if arrived is None:
            raise SystemExit("extension_bench: the browser did not take the new policy")
        return arrived

    def all_in(self, shown, routed):
        return len(shown) == self.count and all(
            b["url"] == many_address(many_index(b), routed) for b in shown)

    def extension_pass(self):
        """The extension's pass when its setting turns, in ms: from the policy's arrival to the
        last change of an address the probe saw."""
        self.browser.forget_changes()
        self.set_direction("revert" if self.routed else "convert")
        arrived = self.wait_for_setting()
        # Counted in the page, not read: reading every bookmark while the pass runs would slow
        # the browser down under it.
        self.browser.wait_for_changes(self.count, PASS_SECONDS, interval=0.05)
        if not self.all_in(self.browser.bookmarks(), not self.routed):
            raise SystemExit("extension_bench: the extension did not change every bookmark")
        self.routed = not self.routed
        return self.browser.evaluate(
            "addressChanges.reduce((last, change) => Math.max(last, change[2]), 0)") - arrived

    def extension_passes(self):
        times = self.extension_pass(), self.extension_pass()
        self.set_direction("off")
        self.wait_for_setting()
        return times

    def floor_pass(self):
        """The same updates by the probe's page, which knows the new addresses, in ms."""
        ids = self.browser.evaluate(JS_IDS_BY_ADDRESS)
        updates = [[ids[many_address(i, self.routed)], many_address(i, not self.routed)]
                   for i in range(self.count)]
        elapsed = self.browser.evaluate(JS_FLOOR % (json.dumps(updates), self.batch))
        if not self.all_in(self.browser.bookmarks(), not self.routed):
            raise SystemExit("extension_bench: the floor left a bookmark unchanged")
        self.routed = not self.routed
        return elapsed

    def floor_passes(self):
        return self.floor_pass(), self.floor_pass()


def framed(message):
    body = json.dumps(message).encode()
    return struct.pack("=I", len(body)) + body


def read_framed(stream):
    length, = struct.unpack("=I", stream.read(4))
    return json.loads(stream.read(length))


def host_cost(routing, count):
    """The host alone over `count` addresses in the extension's batches, a convert pass and a
    revert pass, each in a process of its own: microseconds per address of the route messages
    (sent to reply read), of the outcome messages (each change's line in the report), and of the
    host's CPU time from its start to its end."""
    costs = {}
    for direction in ("convert", "revert"):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        host = subprocess.Popen([routing.host, routing.origin], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, env=routing.environment())

        def ask(message):
            started = time.perf_counter()
            host.stdin.write(framed(message))
            host.stdin.flush()
            return read_framed(host.stdout), time.perf_counter() - started

        pass_token = "bench-" + direction
        changed, routing_seconds, outcome_seconds = 0, 0.0, 0.0
        for first in range(0, count, HOST_BATCH):
            bookmarks = [{"id": str(i), "url": many_address(i, direction == "revert"),
                          "name": "ブックマーク %d" % i,
                          "folders": ["Bookmarks bar", "フォルダ %d" % (i // 100)]}
                         for i in range(first, min(count, first + HOST_BATCH))]
            reply, seconds = ask({"type": "route", "direction": direction, "profile": "bench",
                                  "pass": pass_token, "bookmarks": bookmarks})
            routing_seconds += seconds
            outcomes = [{"id": result["id"], "ok": True} for result in reply["results"]
                        if result["action"] == "change"]
            changed += len(outcomes)
            outcome_seconds += ask({"type": "outcome", "pass": pass_token,
                                    "outcomes": outcomes})[1]
        ask({"type": "summary", "pass": pass_token})
        host.stdin.close()
        host.wait()
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        if changed != count:
            raise SystemExit("extension_bench: the host changed %d of %d" % (changed, count))
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        costs[direction] = [seconds * 1e6 / count
                            for seconds in (routing_seconds, outcome_seconds, cpu)]
    return costs


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--host", required=True, help="the vostrane-host program")
    parser.add_argument("--bookmarks", type=int, default=10000)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--batch", type=int, default=200, help="the floor's updates at a time")
    arguments = parser.parse_args()
    if arguments.bookmarks < 1 or arguments.repeat < 1 or arguments.batch < 1:
        parser.error("--bookmarks, --repeat and --batch take whole numbers from 1")

    folder = tempfile.mkdtemp(prefix="vostrane-extension-bench-")
    try:
        bench = Bench(folder, os.path.abspath(arguments.host), arguments.bookmarks,
                      arguments.batch)
        variants = {"extension": bench.extension_passes, "floor": bench.floor_passes}
        times = {(name, direction): [] for name in variants
                 for direction in ("convert", "revert")}
        ratios = {"convert": [], "revert": []}
        try:
            for round_number in range(arguments.repeat):
                names = list(variants)
                names = names[round_number % 2:] + names[:round_number % 2]
                this_round = {}
                for name in names:
                    # Each variant routes all, then reverts all: the bookmarks end as they began.
                    for direction, elapsed in zip(("convert", "revert"), variants[name]()):
                        this_round[name, direction] = elapsed
                        times[name, direction].append(elapsed)
                for direction in ratios:
                    ratios[direction].append(this_round["extension", direction] /
                                             this_round["floor", direction])
        finally:
            bench.close()
        costs = host_cost(bench.routing, arguments.bookmarks)
    finally:
        shutil.rmtree(folder, True)

    print("%d bookmarks, median of %d interleaved rounds in one browser; the floor updates %d at"
          " a time\n"
          % (arguments.bookmarks, arguments.repeat, arguments.batch))
    print("| pass | extension (ms) | floor (ms) | extension ÷ floor (median of rounds) |")
    print("|---|--:|--:|--:|")
    for direction in ("convert", "revert"):
        print("| %s | %.0f | %.0f | %.2f (%.2f–%.2f) |" % (
            direction, statistics.median(times["extension", direction]),
            statistics.median(times["floor", direction]), statistics.median(ratios[direction]),
            min(ratios[direction]), max(ratios[direction])))
    print("\n| the host alone, µs per address | route messages | outcome messages | CPU, all |")
    print("|---|--:|--:|--:|")
    for direction, cost in costs.items():
        print("| %s | %.1f | %.1f | %.1f |" % (direction, *cost))


if __name__ == "__main__":
    main()
