#!/usr/bin/env python3
"""The extension in Debian's Chromium with the real vostrane-host: bookmarks made in the running
browser are routed as they are made, the addresses the browser would drop are left and reported,
and a second start changes nothing more.

    extension_smoke_test.py VOSTRANE_HOST [unittest arguments]
"""

import os
import shutil
import sys
import tempfile
import time
import unittest

from chromium_devtools import Chromium
from extension_setup import ExtensionSetup
from fixture_bookmarks import CHROMIUM, by_place, chromium_shown, routed_count

HOST = None  # set from the command line
ROUTED_WITHIN_SECONDS = 20


class ExtensionSmoke(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vostrane-extension-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.setup = ExtensionSetup(self.folder, HOST)
        self.user_data = os.path.join(self.folder, "User Data")

    def browser(self):
        return Chromium(self.user_data, self.setup.switches(self.user_data),
                        self.setup.environment())

    def wait_for_shown(self, browser, want):
        deadline = time.monotonic() + ROUTED_WITHIN_SECONDS
        while by_place(browser.bookmarks()) != want and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertEqual(by_place(browser.bookmarks()), want)

    def passes_ended(self):
        """Whether the report tells every routed bookmark changed, and ends with a pass's end."""
        lines = self.setup.report_lines()
        changed = sum(1 for line in lines if line.get("outcome") == "changed")
        return changed == routed_count(CHROMIUM) and "summary" in lines[-1]

    def test_routes_bookmarks_as_they_are_made_and_reports_refusals(self):
        with self.browser() as browser:
            browser.make_bookmarks(CHROMIUM)
            self.wait_for_shown(browser, chromium_shown(routed=True))
            # The extension tells the host what the browser did after the browser did it: the
            # browser stays until the report has the last pass's end.
            deadline = time.monotonic() + ROUTED_WITHIN_SECONDS
            while not self.passes_ended() and time.monotonic() < deadline:
                time.sleep(0.2)
        lines = self.setup.report_lines()
        changed = [line for line in lines if line.get("outcome") == "changed"]
        self.assertEqual(len(changed), routed_count(CHROMIUM))
        # Each pass that meets a refused address reports it again.
        refused = {(line["bookmark"]["name"], line["code"])
                   for line in lines if line.get("outcome") == "failed"}
        self.assertEqual(refused, {(bookmark["title"], bookmark["refused"])
                                   for bookmark in CHROMIUM["bookmarks"] if "refused" in bookmark})
        summaries = [line["summary"] for line in lines if "summary" in line]
        self.assertTrue(summaries)
        self.assertTrue(all(summary["command"] == "convert" and not summary.get("interrupted")
                            for summary in summaries))

        # The next start's pass finds everything done: nothing changes, nothing more is changed.
        with self.browser() as browser:
            deadline = time.monotonic() + ROUTED_WITHIN_SECONDS
            while (len(self.setup.report_lines()) == len(lines) and
                   time.monotonic() < deadline):
                time.sleep(0.2)
            self.assertEqual(by_place(browser.bookmarks()), chromium_shown(routed=True))
        after = self.setup.report_lines()[len(lines):]
        self.assertTrue(any("summary" in line for line in after), after)
        self.assertFalse([line for line in after if line.get("outcome") == "changed"])


if __name__ == "__main__":
    HOST = os.path.abspath(sys.argv.pop(1))
    unittest.main()
