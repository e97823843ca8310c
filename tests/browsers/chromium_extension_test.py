#!/usr/bin/env python3
"""Vostrane's extension and its native host in Debian's Chromium itself, while the browser runs:
the user's bookmarks are made by the browser first, then the extension routes them through the
browser's bookmarks API, and what counts is what the browser shows (read through a probe page)
and what the host's report says.

    chromium_extension_test.py VOSTRANE_HOST [unittest arguments]
"""

import collections
import os
import shutil
import sys
import tempfile
import time
import unittest

from chromium_extension import Routing, many_address, many_index
from chromium_sync import SYNC_SECONDS, SyncBackend
from fixture_bookmarks import CHROMIUM, by_place, chromium_shown, routed_count

HOST = None  # set from the command line
SUFFIX = CHROMIUM["suffix"]

# How long a pass over a few bookmarks may take at a browser's start (well under a second here),
# and over the fault tests' bookmarks (about two seconds); how soon a new bookmark is routed.
PASS_SECONDS = 30
MANY_SECONDS = 60
CREATED_SECONDS = 2
# How long the extension's worker may stay idle before the browser stops it: about 30 s here.
WORKER_IDLE_SECONDS = 90

# A bookmark the company's policy puts in every profile: the browser will not let it change.
MANAGED_FOLDER = "会社"
MANAGED = {"name": "社内規程", "url": "http://rules.example/"}

# Bookmarks made while the browser runs: its title, its address, and routed.
NEW = ("新しい", "http://new.example/a?b=1", "http://new.example" + SUFFIX + "/a?b=1")
NEW_OFF = ("設定は off", "http://off.example/")
NEW_ON_B = ("B で作成", "https://made-on-b.example/x", "https://made-on-b.example" + SUFFIX + "/x")


def users(bookmarks):
    """The bookmarks apart from the policy's."""
    return [bookmark for bookmark in bookmarks if bookmark["path"] != [MANAGED_FOLDER]]


def with_new(shown, title, url):
    """`shown` (by_place) with a bookmark made in Other bookmarks."""
    return by_place(shown + [{"path": ["Other bookmarks"], "title": title, "url": url}])


def bookmark_lines(lines):
    return [line for line in lines if "bookmark" in line]


def summaries(lines):
    return [line for line in lines if "summary" in line]


class ChromiumExtensionEndToEnd(unittest.TestCase):
    """One device: the bookmarks of the fixture set, in folders, and the company's managed one."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vostrane-extension-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.routing = Routing(self.folder, HOST)
        self.user_data = os.path.join(self.folder, "User Data")

    def the_report(self):
        """The lines of the profile's report, the one the host wrote."""
        lines = self.routing.report_lines()
        self.assertEqual({line["profile"] for line in lines}, {lines[0]["profile"]})
        return lines

    def assert_every_pass_whole(self, lines, command):
        for line in summaries(lines):
            self.assertEqual(line["summary"]["command"], command, line)
            self.assertNotIn("interrupted", line["summary"], line)

    def test_the_running_browser_routes_every_bookmark_and_each_new_one_and_reverts_them(self):
        with self.routing.browser(self.user_data, extension=False) as browser:
            browser.make_bookmarks(CHROMIUM)
            held = browser.bookmarks()
        self.assertEqual(by_place(held), chromium_shown(routed=False))

        # At install: every web address routed, none dropped, the others and the managed one as
        # they were. (The setting is set, so that the pass need not wait to learn there is none:
        # the smoke test routes without one.)
        self.routing.set_policy(direction="convert",
                                managed_bookmarks=[{"toplevel_name": MANAGED_FOLDER}, MANAGED])
        with self.routing.browser(self.user_data) as browser:
            shown, routed = browser.wait_for_bookmarks(
                lambda shown: by_place(users(shown)) == chromium_shown(routed=True), PASS_SECONDS)
            self.assertTrue(routed, shown)
            self.assertIn({"path": [MANAGED_FOLDER], "title": MANAGED["name"],
                           "url": MANAGED["url"]}, shown)

            title, url, routed_url = NEW
            made_at = time.monotonic()
            browser.create("2", title, url)
            after_new, routed = browser.wait_for_bookmarks(
                lambda now: by_place(users(now)) == with_new(users(shown), title, routed_url),
                CREATED_SECONDS, interval=0.01)
            print("a new bookmark routed after %.0f ms" % ((time.monotonic() - made_at) * 1000),
                  file=sys.stderr)
            self.assertTrue(routed, after_new)

        # The report: each change, and each refusal with its bookmark's folders and name.
        lines = self.the_report()
        self.assert_every_pass_whole(lines, "convert")
        changed = collections.Counter(line["bookmark"]["name"] for line in bookmark_lines(lines)
                                      if line["outcome"] == "changed")
        self.assertEqual(changed, collections.Counter(
            [b["title"] for b in CHROMIUM["bookmarks"] if b["routed"]] + [NEW[0]]))
        self.assertEqual(sum(line["summary"]["changed"] for line in summaries(lines)),
                         routed_count(CHROMIUM) + 1)
        refused = {(tuple(line["bookmark"]["folders"]), line["bookmark"]["name"], line["code"])
                   for line in bookmark_lines(lines) if line["outcome"] == "failed"}
        self.assertEqual(refused, {
            *((tuple(CHROMIUM["folders"][b["folder"]]), b["title"], b["refused"])
              for b in CHROMIUM["bookmarks"] if "refused" in b),
            ((MANAGED_FOLDER,), MANAGED["name"], "managed_bookmark")})

        # The revert setting: every address as the browser held it before, byte for byte, in
        # its place; the new one too, last in its folder, the last one.
        self.routing.set_policy(direction="revert",
                                managed_bookmarks=[{"toplevel_name": MANAGED_FOLDER}, MANAGED])
        reported = len(lines)
        held_now = held + [{"path": ["Other bookmarks"], "title": NEW[0], "url": NEW[1]}]
        with self.routing.browser(self.user_data) as browser:
            shown, reverted = browser.wait_for_bookmarks(
                lambda shown: users(shown) == held_now, PASS_SECONDS)
            self.assertEqual(users(shown), held_now)
        lines = self.the_report()[reported:]
        self.assert_every_pass_whole(lines, "revert")
        self.assertEqual(sum(line["summary"]["changed"] for line in summaries(lines)),
                         routed_count(CHROMIUM) + 1)

        # Off: the extension changes nothing, not even a bookmark made while it runs, and
        # reports nothing.
        self.routing.set_policy(direction="off")
        reported = len(self.the_report())
        with self.routing.browser(self.user_data) as browser:
            browser.create("2", NEW_OFF[0], NEW_OFF[1])
            time.sleep(CREATED_SECONDS)
            self.assertEqual(users(browser.bookmarks()), held_now + [
                {"path": ["Other bookmarks"], "title": NEW_OFF[0], "url": NEW_OFF[1]}])
        self.assertEqual(len(self.the_report()), reported)

    def test_a_bookmark_made_once_the_worker_has_stopped_wakes_it_and_is_routed(self):
        self.routing.set_policy(direction="convert")
        with self.routing.browser(self.user_data) as browser:
            deadline = time.monotonic() + WORKER_IDLE_SECONDS
            while browser.extension_worker_runs():
                self.assertLess(time.monotonic(), deadline, "the worker never stopped")
                time.sleep(1)
            title, url, routed_url = NEW
            browser.create("2", title, url)
            shown, routed = browser.wait_for_bookmarks(
                lambda shown: shown[-1]["url"] == routed_url, CREATED_SECONDS, interval=0.01)
            self.assertEqual(shown[-1], {"path": ["Other bookmarks"], "title": title,
                                         "url": routed_url})


# The fault tests' bookmarks: enough for a pass of several of the extension's batches (at most
# 500 each), which takes a couple of seconds here, so that a kill lands in its middle.
MANY = 3000


class ChromiumExtensionFaults(unittest.TestCase):
    """A pass cut off by the host's or the browser's death: each bookmark stays whole, as it was
    or routed, none lost, none routed twice, and the next start finishes the work."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vostrane-extension-faults-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.routing = Routing(self.folder, HOST)
        # Set, so that each start's pass need not wait to learn there is no setting.
        self.routing.set_policy(direction="convert")
        self.user_data = os.path.join(self.folder, "User Data")
        with self.routing.browser(self.user_data, extension=False) as browser:
            browser.make_many(MANY)
            self.held = browser.bookmarks()
        self.assertEqual(len(self.held), MANY)

    def routed_of(self, shown):
        """How many of the bookmarks are routed; fails unless each one is in its place with its
        title, and its address is the one it had or that routed."""
        self.assertEqual(len(shown), MANY)
        routed = 0
        for before, now in zip(self.held, shown):
            i = many_index(before)
            self.assertEqual((now["path"], now["title"]), (before["path"], before["title"]))
            self.assertIn(now["url"], (many_address(i), many_address(i, routed=True)))
            routed += now["url"] == many_address(i, routed=True)
        return routed

    def assert_next_start_finishes(self):
        with self.routing.browser(self.user_data) as browser:
            self.routed_of(browser.bookmarks())
            shown, done = browser.wait_for_bookmarks(
                lambda shown: self.routed_of(shown) == MANY, MANY_SECONDS, interval=0.5)
            self.assertTrue(done, "%d of %d routed" % (self.routed_of(shown), MANY))
        # Every line the host wrote is whole (each is read as JSON), the cut-off pass's too, and
        # the last pass ended with its summary.
        self.assertIn("summary", self.routing.report_lines()[-1])

    def test_the_host_killed_in_the_middle_of_a_pass(self):
        with self.routing.browser(self.user_data) as browser:
            browser.watch_changes()
            self.assertGreater(browser.wait_for_changes(1, MANY_SECONDS), 0)
            self.assertGreater(browser.kill_host(), 0)
            routed = self.routed_of(browser.bookmarks())
            self.assertLess(routed, MANY, "the pass was over before the host was killed")
            print("host killed with %d of %d routed" % (routed, MANY), file=sys.stderr)
        self.assert_next_start_finishes()

    def test_the_browser_killed_in_the_middle_of_a_pass(self):
        browser = self.routing.browser(self.user_data)
        with browser:
            browser.watch_changes()
            seen = browser.wait_for_changes(MANY // 3, MANY_SECONDS)
            browser.kill()
            self.assertLess(seen, MANY, "the pass was over before the browser was killed")
            print("browser killed after %d of %d changes" % (seen, MANY), file=sys.stderr)
        # The host sees its port close and ends, its pass reported as cut off.
        deadline = time.monotonic() + 10
        while browser.host_processes() and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(browser.host_processes(), [])
        lines = self.routing.report_lines()
        self.assertTrue(any(line["summary"].get("interrupted") for line in summaries(lines)), lines[-3:])
        self.assert_next_start_finishes()


class ChromiumExtensionSync(unittest.TestCase):
    """Two devices of one user on the browser's local sync backend, the extension on device A
    only: B comes to show A's routed addresses, and a bookmark made on B arrives routed on both,
    with nothing duplicated."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vostrane-extension-sync-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.routing = Routing(self.folder, HOST)
        self.routing.set_policy(direction="convert")
        self.backend = SyncBackend(self.folder)
        self.device_a = os.path.join(self.folder, "A")
        self.device_b = os.path.join(self.folder, "B")

    def start_a(self, user_data):
        return self.routing.browser(user_data, switches=self.backend.switches)

    def start_b(self, user_data):
        return self.routing.browser(user_data, extension=False, switches=self.backend.switches)

    def assert_arrives(self, browser, expected):
        shown, arrived = browser.wait_for_bookmarks(lambda shown: by_place(shown) == expected,
                                                    SYNC_SECONDS, interval=0.5)
        self.assertEqual(by_place(shown), expected)

    def test_the_other_device_shows_the_routed_addresses_and_its_new_bookmark_routed(self):
        routed = chromium_shown(routed=True)

        def make_and_route(a):
            a.make_bookmarks(CHROMIUM)
            shown, done = a.wait_for_bookmarks(lambda shown: by_place(shown) == routed,
                                               PASS_SECONDS)
            self.assertEqual(by_place(shown), routed)
        self.backend.run_until_committed(self.start_a, self.device_a, make_and_route)

        with self.start_b(self.device_b) as b:
            self.assert_arrives(b, routed)
        title, url, routed_url = NEW_ON_B
        self.backend.run_until_committed(self.start_b, self.device_b,
                                         lambda b: b.create("2", title, url))

        with_b_routed = with_new(routed, title, routed_url)
        self.backend.run_until_committed(
            self.start_a, self.device_a, lambda a: self.assert_arrives(a, with_b_routed))
        with self.start_b(self.device_b) as b:
            self.assert_arrives(b, with_b_routed)


if __name__ == "__main__":
    HOST = os.path.abspath(sys.argv.pop(1))
    unittest.main()
