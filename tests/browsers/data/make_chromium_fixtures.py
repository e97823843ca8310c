#!/usr/bin/env python3
"""Makes the Bookmarks files of this folder with Debian's Chromium itself: a profile whose
bookmarks the browser made and saved, and the same profile after the browser changed every
address the convert rule routes to its routed form; once plain, once with SHA-256 checksums and
once syncing (through the browser's local sync backend, which keeps the bookmarks' sync state in
the file). The bookmarks are the ones data/bookmarks.json lists, their addresses in the browser's
canonical form so that the file holds them as spelled there. The tests take what a convert and a
revert must give from these pairs and that list, never from the program. Run again for a new
browser version (and after a change to the list):

    python3 tests/browsers/data/make_chromium_fixtures.py
"""

import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from chromium_devtools import Chromium  # noqa: E402
from fixture_bookmarks import CHROMIUM, address  # noqa: E402

# How long a syncing browser is left running after its edits: it commits them within about ten
# seconds, and the file then holds their sync state as committed.
SYNC_SECONDS = 20


def make(folder, switches, name, syncing=False):
    user_data = os.path.join(folder, name)
    with Chromium(user_data, switches) as browser:
        ids = browser.make_bookmarks(CHROMIUM)
        if syncing:
            time.sleep(SYNC_SECONDS)
    here = os.path.dirname(os.path.abspath(__file__))
    shutil.copyfile(os.path.join(user_data, "Default", "Bookmarks"),
                    os.path.join(here, name + ".json"))
    with Chromium(user_data, switches) as browser:
        for node_id, bookmark in zip(ids, CHROMIUM["bookmarks"]):
            if bookmark["routed"]:
                browser.update_url(node_id, address(bookmark, CHROMIUM["suffix"]))
        if syncing:
            time.sleep(SYNC_SECONDS)
    shutil.copyfile(os.path.join(user_data, "Default", "Bookmarks"),
                    os.path.join(here, name + "-routed.json"))


def main():
    with tempfile.TemporaryDirectory() as folder:
        make(folder, (), "chromium-bookmarks")
        make(folder, ("--enable-features=EnableBookmarkCodecSHA256",), "chromium-bookmarks-sha256")
        make(folder, ("--enable-local-sync-backend",
                      "--local-sync-backend-dir=" + os.path.join(folder, "sync-backend")),
             "chromium-bookmarks-synced", syncing=True)


if __name__ == "__main__":
    main()
