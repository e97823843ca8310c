"""The bookmarks each browser's fixtures were made with, as data/bookmarks.json holds them: the
fixture makers make them from it, and the end-to-end tests make the same and take what the
browser must show from it.

Per browser: `suffix`, what the routed fixtures were routed with; `folders`, each by its key, as
its path from the root down, as the browser names it (a path of one is a root; a longer one is
made in the folder above it, in the order given); `bookmarks`, in the order they are made, each
with its `folder` key, `title`, `host` part and `rest` (the address is the host part and the
rest, and routed the suffix goes between them), whether it is `routed` in the routed fixture,
and where it is not though it is a web address, why the browser would drop its routed form
(`refused`: "own_port", "ipv6_literal"). Firefox's bookmarks may carry `tags` and a `keyword`
for their address, and its `visited` addresses have history.
"""

import json
import os

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "bookmarks.json"),
          encoding="utf-8") as _manifest:
    _SETS = json.load(_manifest)

CHROMIUM = _SETS["chromium"]
FIREFOX = _SETS["firefox"]


def address(bookmark, suffix=""):
    """The bookmark's address, with `suffix` put where a convert puts it."""
    return bookmark["host"] + suffix + bookmark["rest"]


def shown_address(bookmark, suffix, converted):
    """The address a browser shows for the bookmark before a convert with `suffix`, or after."""
    return address(bookmark, suffix if converted and bookmark["routed"] else "")


def routed_count(fixture):
    return sum(bookmark["routed"] for bookmark in fixture["bookmarks"])


def refused_count(fixture):
    return sum("refused" in bookmark for bookmark in fixture["bookmarks"])


def by_place(bookmarks):
    """Bookmarks as a browser shows them ({"path", "title", "url"}), sorted by folder and title."""
    return sorted(bookmarks, key=lambda b: (b["path"], b["title"]))


def chromium_shown(routed, renamed=None):
    """Every bookmark of the Chromium set as the browser must show it (by_place): before a
    convert, or after; `renamed` maps a title to the one a device gave it since."""
    return by_place({"path": CHROMIUM["folders"][bookmark["folder"]],
                     "title": (renamed or {}).get(bookmark["title"], bookmark["title"]),
                     "url": shown_address(bookmark, CHROMIUM["suffix"], routed)}
                    for bookmark in CHROMIUM["bookmarks"])
