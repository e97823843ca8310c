"""Debian's Chromium, headless on a User Data folder of its own, driven through its DevTools
protocol: the bookmarks as the browser itself holds them, made and read through the
chrome.bookmarks API of its bookmarks page."""

import json
import os
import shutil
import time

import websocket

from browser_run import BrowserRun
from fixture_bookmarks import address

BROWSER = shutil.which("chromium")

# How long the browser may take to start or to end; a start takes about a second here.
START_SECONDS = 30
CLOSE_SECONDS = 30

# A node as the tests compare it: its folder's path, its title and, for a bookmark, its address.
JS_FLAT_TREE = """
chrome.bookmarks.getTree().then(tree => {
  const nodes = [];
  const walk = (node, path) => {
    if (node.url !== undefined) nodes.push({path, title: node.title, url: node.url});
    for (const child of node.children || []) walk(child, node.id === "0" ? [] : [...path, node.title]);
  };
  walk(tree[0], []);
  return nodes;
})"""


# The roots' node ids, by the titles the browser gives them.
ROOTS = {"Bookmarks bar": "1", "Other bookmarks": "2"}


class DevToolsError(RuntimeError):
    pass


class Chromium(BrowserRun):
    """One run of the browser, driven through its bookmarks page, or through another `page` that
    has the chrome.bookmarks API; `launcher` is a command that runs the browser's command."""

    error = DevToolsError
    protocol = "DevTools"
    start_seconds = START_SECONDS
    close_seconds = CLOSE_SECONDS

    def __init__(self, user_data, switches=(), env=None, page="chrome://bookmarks", launcher=()):
        self.user_data = user_data
        self.page = page
        super().__init__(
            [*launcher, BROWSER, "--headless=new", "--no-sandbox", "--no-first-run",
             "--password-store=basic", "--user-data-dir=" + user_data,
             "--remote-debugging-port=0", *switches, "about:blank"],
            os.path.join(user_data, "DevToolsActivePort"), env)
        self._next_id = 0
        self._connect(self._open_bookmarks_page)

    def _open_bookmarks_page(self):
        self.socket = websocket.create_connection(self._reach_port(self._devtools_address),
                                                  timeout=START_SECONDS, suppress_origin=True)
        target = self._call("Target.createTarget", {"url": self.page})
        self.session = self._call("Target.attachToTarget",
                                  {"targetId": target["targetId"], "flatten": True})["sessionId"]
        self._wait_for("typeof chrome !== 'undefined' && chrome.bookmarks !== undefined")

    @staticmethod
    def _devtools_address(text):
        port, path = text.split("\n")[:2]
        if not path:
            raise ValueError("the port file is not written to its end yet")
        return "ws://127.0.0.1:%s%s" % (port, path)

    def _call(self, method, params=None, session=None):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self.socket.send(json.dumps(message))
        while True:
            answer = json.loads(self.socket.recv())
            if answer.get("id") == self._next_id:
                if "error" in answer:
                    raise DevToolsError("%s: %s" % (method, answer["error"]))
                return answer["result"]

    def evaluate(self, expression):
        """The value of a JavaScript expression on the bookmarks page, promises awaited."""
        result = self._call("Runtime.evaluate",
                            {"expression": expression, "awaitPromise": True,
                             "returnByValue": True}, self.session)
        if "exceptionDetails" in result:
            raise DevToolsError(result["exceptionDetails"].get("exception", {}).get(
                "description", json.dumps(result["exceptionDetails"])))
        return result["result"].get("value")

    def _wait_for(self, condition):
        deadline = time.monotonic() + START_SECONDS
        while not self.evaluate(condition):
            if time.monotonic() > deadline:
                raise DevToolsError("timed out waiting for " + condition)
            time.sleep(0.05)

    def create(self, parent_id, title, url=None):
        """Makes a bookmark (or, without an address, a folder); returns the browser's node."""
        details = {"parentId": parent_id, "title": title}
        if url is not None:
            details["url"] = url
        return self.evaluate("chrome.bookmarks.create(%s)" % json.dumps(details))

    def make_bookmarks(self, fixture):
        """Makes the folders and bookmarks of a fixture set (fixture_bookmarks.CHROMIUM) as a
        user makes them, in its order; returns the bookmarks' node ids in that order."""
        made = {}  # node ids by path
        for path in fixture["folders"].values():
            made[tuple(path)] = (self.create(made[tuple(path[:-1])], path[-1])["id"]
                                 if len(path) > 1 else ROOTS[path[0]])
        parents = {key: made[tuple(path)] for key, path in fixture["folders"].items()}
        return [self.create(parents[bookmark["folder"]], bookmark["title"], address(bookmark))["id"]
                for bookmark in fixture["bookmarks"]]

    def update_url(self, node_id, url):
        return self.evaluate("chrome.bookmarks.update(%s, {url: %s})" %
                             (json.dumps(node_id), json.dumps(url)))

    def bookmarks(self):
        """Every bookmark the browser holds, in its order: {"path", "title", "url"}."""
        return self.evaluate(JS_FLAT_TREE)

    def _ask_to_quit(self):
        try:
            self._call("Browser.close")
        except (DevToolsError, websocket.WebSocketException, OSError):
            pass

    def _disconnect(self):
        self.socket.close()
