#!/usr/bin/env python3
"""Makes the Bookmarks files of this folder with Debian's Chromium itself: a profile whose
bookmarks the browser made and saved, and the same profile after the browser changed every
address the convert rule routes to its routed form; once plain, once with SHA-256 checksums and
once syncing (through the browser's local sync backend, which keeps the bookmarks' sync state in
the file). The tests take what a convert and a revert must give from these pairs, never from the
program. Run again for a new browser version:

    python3 tests/browsers/data/make_chromium_fixtures.py
"""

import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from chromium_devtools import Chromium  # noqa: E402

SUFFIX = ".mirel.net:8090"
BOOKMARK_BAR, OTHER = "1", "2"

# (folder, title, host part, rest, routed): the address is host part + rest, and when routed
# the suffix goes between them. Addresses are given in the browser's canonical form, so the file
# holds them as spelled here.
BOOKMARKS = [
    ("bar", "Mirel 社内", "http://example.com", "/a", True),
    ("bar", "検索", "https://search.example", "/?q=%E6%97%A5%E6%9C%AC", True),
    ("work", "社内ポータル", "http://intranet:8080", "/portal", False),
    ("work", "IPv6", "http://[2001:db8::1]", "/", False),
    ("work", "日本", "http://xn--wgv71a.example", "/%E8%A1%A8", True),
    ("work", "認証付き", "http://user:pass@auth.example", "/", True),
    ("bar", "bookmarklet", "javascript:alert(1)", "", False),
    ("other", "設定", "chrome://settings", "/", False),
    ("other", "文書", "file:///C:/docs/a.html", "", False),
    ("other", "既定ポート", "https://tls.example", "/", True),
    ("other", "モバイル 📱", "https://m.example", "/news#top", True),
]


# How long a syncing browser is left running after its edits: it commits them within about ten
# seconds, and the file then holds their sync state as committed.
SYNC_SECONDS = 20


def make(folder, switches, name, syncing=False):
    user_data = os.path.join(folder, name)
    with Chromium(user_data, switches) as browser:
        parents = {"bar": BOOKMARK_BAR, "other": OTHER}
        parents["work"] = browser.create(BOOKMARK_BAR, "仕事 😀")["id"]
        browser.create(OTHER, "空")
        ids = []
        for where, title, host, rest, _ in BOOKMARKS:
            ids.append(browser.create(parents[where], title, host + rest)["id"])
        if syncing:
            time.sleep(SYNC_SECONDS)
    here = os.path.dirname(os.path.abspath(__file__))
    shutil.copyfile(os.path.join(user_data, "Default", "Bookmarks"),
                    os.path.join(here, name + ".json"))
    with Chromium(user_data, switches) as browser:
        for node_id, (_, _, host, rest, routed) in zip(ids, BOOKMARKS):
            if routed:
                browser.update_url(node_id, host + SUFFIX + rest)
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
