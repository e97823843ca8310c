"""Debian's Firefox ESR, headless on a profile of its own, driven through Marionette: the
bookmarks as the browser itself holds them, made and read through PlacesUtils in the chrome
context."""

import json
import os
import shutil
import socket

from browser_run import BrowserRun
from fixture_bookmarks import address

BROWSER = shutil.which("firefox-esr") or shutil.which("firefox")

# How long the browser may take to start or to end; a start takes about four seconds here.
START_SECONDS = 60
CLOSE_SECONDS = 60

# The preferences a test profile starts with: no first-run pages, no updates or telemetry, the
# Marionette port the profile's own (0: any free one, written to MarionetteActivePort).
USER_JS = """\
user_pref("marionette.port", 0);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.enabled", false);
user_pref("browser.aboutwelcome.enabled", false);
"""

PLACES = 'const { PlacesUtils } = ChromeUtils.importESModule("resource://gre/modules/PlacesUtils.sys.mjs");'

# Every bookmark Firefox shows, in its order: its folders from the root down (a root by its name,
# "bookmarksMenuFolder", "toolbarFolder"...; others by title), its title and address, its keyword
# and tags; the tags' own entries are not bookmarks a user sees.
JS_BOOKMARKS = PLACES + """
const [resolve] = arguments;
PlacesUtils.promiseBookmarksTree().then(tree => {
  const found = [];
  const walk = (node, path) => {
    if (node.guid === PlacesUtils.bookmarks.tagsGuid) return;
    if (node.uri !== undefined)
      found.push({path, title: node.title || "", url: node.uri, keyword: node.keyword || null,
                  tags: node.tags || null, guid: node.guid});
    const here = node.guid === PlacesUtils.bookmarks.rootGuid ? [] : [...path, node.root || node.title];
    for (const child of node.children || []) walk(child, here);
  };
  walk(tree, []);
  resolve(found);
}, error => resolve({error: String(error)}));
"""


# Bookmarks made as a user makes them: each folder of `folders` that is not a root (a root by
# its name, "toolbar", "menu"...) in the folder above it, then a separator in the menu, then each
# bookmark {folder, title, url, tags?, keyword?} in its folder; then their tags and keywords, and
# each visited address visited once. Resolves to the bookmarks' guids in their order.
MAKE_BOOKMARKS = PLACES + """
const [folders, bookmarks, visited, resolve] = arguments;
(async () => {
  await PlacesUtils.bookmarks.eraseEverything();
  const roots = {toolbar: "toolbar_____", menu: "menu________", unfiled: "unfiled_____"};
  const key = path => JSON.stringify(path);
  const made = {};  // guids by path
  for (const path of Object.values(folders))
    made[key(path)] = path.length === 1 ? roots[path[0]] : (await PlacesUtils.bookmarks.insert({
        parentGuid: made[key(path.slice(0, -1))], type: PlacesUtils.bookmarks.TYPE_FOLDER,
        title: path[path.length - 1]})).guid;
  await PlacesUtils.bookmarks.insert(
      {parentGuid: roots.menu, type: PlacesUtils.bookmarks.TYPE_SEPARATOR});
  const guids = [];
  for (const {folder, title, url} of bookmarks)
    guids.push((await PlacesUtils.bookmarks.insert(
        {parentGuid: made[key(folders[folder])], title, url})).guid);
  for (const {url, tags} of bookmarks)
    if (tags) PlacesUtils.tagging.tagURI(Services.io.newURI(url), tags);
  for (const {url, keyword} of bookmarks)
    if (keyword) await PlacesUtils.keywords.insert({keyword, url});
  for (const url of visited)
    await PlacesUtils.history.insert({url, visits: [{date: new Date(2024, 0, 1)}]});
  resolve(guids);
})().catch(e => resolve({error: String(e)}));
"""


class MarionetteError(RuntimeError):
    pass


def make_profile(path):
    """A new, empty profile folder with the test preferences."""
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, "user.js"), "w") as prefs:
        prefs.write(USER_JS)


def with_policies(command, policies, beside):
    """`command` run where Firefox's distribution folder holds `policies`: a copy of the folder
    made beside `beside`, mounted over the real one in a mount namespace of the browser's own."""
    distribution = os.path.join(os.path.dirname(os.path.realpath(BROWSER)), "distribution")
    copy = beside.rstrip("/") + "-distribution"
    shutil.rmtree(copy, ignore_errors=True)
    if not os.path.isdir(distribution):
        raise MarionetteError("Firefox has no distribution folder to hold policies: " + distribution)
    shutil.copytree(distribution, copy)
    with open(os.path.join(copy, "policies.json"), "w", encoding="utf-8") as text:
        json.dump({"policies": policies}, text)
    return ["unshare", "-m", "sh", "-c",
            'mount --make-rprivate / && mount --bind "$1" "$2" && shift 2 && exec "$@"', "sh", copy, distribution] + command


class Firefox(BrowserRun):
    """One run of the browser, driven through Marionette in the chrome context."""

    error = MarionetteError
    protocol = "Marionette"
    start_seconds = START_SECONDS
    close_seconds = CLOSE_SECONDS

    def __init__(self, profile, env=None, policies=None):
        """`env`: the browser's environment (this process's by default); `policies`: the
        enterprise policies it starts with, seen by this browser only (policies.json in its
        distribution folder, in a private mount namespace)."""
        self.profile = profile
        command = [BROWSER, "--headless", "--marionette", "--remote-allow-system-access",
                   "--no-remote", "--profile", profile]
        if policies is not None:
            command = with_policies(command, policies, profile)
        super().__init__(command, os.path.join(profile, "MarionetteActivePort"),
                         dict(env or os.environ, MOZ_HEADLESS="1"))
        self._next_id = 0
        self.socket = None
        self._connect(self._open_session)

    def _open_session(self):
        self.socket = self._reach_port(
            lambda text: socket.create_connection(("127.0.0.1", int(text.strip())),
                                                  timeout=START_SECONDS))
        self._buffer = b""
        self._read_message()  # the server's hello
        self._call("WebDriver:NewSession", {"capabilities": {}})
        self._call("Marionette:SetContext", {"value": "chrome"})

    # Each message is "<length>:<JSON>".
    def _read_message(self):
        while b":" not in self._buffer:
            self._receive()
        length, _, rest = self._buffer.partition(b":")
        self._buffer = rest
        while len(self._buffer) < int(length):
            self._receive()
        message, self._buffer = self._buffer[:int(length)], self._buffer[int(length):]
        return json.loads(message)

    def _receive(self):
        chunk = self.socket.recv(65536)
        if not chunk:
            raise MarionetteError("the browser closed its Marionette connection")
        self._buffer += chunk

    def _call(self, command, params=None):
        self._next_id += 1
        body = json.dumps([0, self._next_id, command, params or {}]).encode()
        self.socket.sendall(str(len(body)).encode() + b":" + body)
        while True:
            kind, message_id, error, result = self._read_message()
            if kind == 1 and message_id == self._next_id:
                if error:
                    raise MarionetteError("%s: %s" % (command, error))
                return result

    def run(self, script, *args):
        """The value an asynchronous chrome script passes to its first argument."""
        value = self._call("WebDriver:ExecuteAsyncScript",
                           {"script": script, "args": list(args)})["value"]
        if isinstance(value, dict) and "error" in value:
            raise MarionetteError(value["error"])
        return value

    def insert(self, parent_guid, title, url=None):
        """Makes a bookmark (or, without an address, a folder); returns its guid."""
        info = {"parentGuid": parent_guid, "title": title}
        if url is not None:
            info["url"] = url
        else:
            info["type"] = 2
        return self.run(PLACES + """
const [info, resolve] = arguments;
PlacesUtils.bookmarks.insert(info).then(b => resolve(b.guid), e => resolve({error: String(e)}));
""", info)

    def make_bookmarks(self, fixture):
        """Makes the folders, bookmarks and history of a fixture set (fixture_bookmarks.FIREFOX)
        as MAKE_BOOKMARKS describes; returns the bookmarks' guids in their order."""
        bookmarks = [dict(bookmark, url=address(bookmark)) for bookmark in fixture["bookmarks"]]
        return self.run(MAKE_BOOKMARKS, fixture["folders"], bookmarks, fixture["visited"])

    def install_temporary(self, path):
        """Installs the add-on at `path` (a folder or an XPI) for this run only; returns its id."""
        return self._call("Addon:Install", {"path": path, "temporary": True})["value"]

    def bookmarks(self):
        """Every bookmark the browser holds, in its order."""
        return self.run(JS_BOOKMARKS)

    def _ask_to_quit(self):
        try:
            self._call("Marionette:Quit", {"flags": ["eAttemptQuit"]})
        except (MarionetteError, OSError):
            pass

    def _disconnect(self):
        if self.socket:
            self.socket.close()
