"""Two or more devices of one user: User Data folders syncing through one local sync backend of
Chromium's, the one Windows roaming profiles sync through. The devices run one after the other;
a device's run lasts until it has committed every change, judged by the backend's file and by
the sync state the device saved in its Bookmarks file."""

import base64
import json
import os
import subprocess
import time

# How long a device may take to commit its changes or to receive another's: about ten seconds
# here.
SYNC_SECONDS = 90
# A backend file unchanged this long after a device's commit: the commit is whole.
SETTLED_SECONDS = 5


def decoded_sync_metadata(bookmarks_file):
    """The file's sync state as protoc's raw decoder shows it, a field a line, nested messages
    indented: read by the protocol buffers' own tools, not by the program under test."""
    with open(bookmarks_file, encoding="utf-8") as file:
        metadata = base64.b64decode(json.load(file)["sync_metadata"], validate=True)
    return subprocess.run(["protoc", "--decode_raw"], input=metadata, capture_output=True,
                          check=True).stdout.decode().splitlines()


def committed(bookmarks_file):
    """Whether the device has every change in the file committed: each entity's
    sequence_number (4) equals its acked_sequence_number (5)."""
    numbers = {}
    for line in decoded_sync_metadata(bookmarks_file):
        if line == "2 {":
            numbers = {}
        elif line.startswith(("    4: ", "    5: ")):
            numbers[line[4]] = line[7:]
        elif line == "}" and numbers.get("4") != numbers.get("5"):
            return False
    return True


class SyncBackend:
    """The backend's file in `folder`; `switches` start a browser on it."""

    def __init__(self, folder):
        self.file = os.path.join(folder, "sync-backend")
        self.switches = ("--enable-local-sync-backend", "--local-sync-backend-dir=" + self.file)

    def state(self):
        try:
            stat = os.stat(self.file)
            return stat.st_mtime_ns, stat.st_size
        except FileNotFoundError:
            return None

    def run_until_committed(self, start, user_data, edit=None):
        """Runs the device of `user_data`, started by start(user_data) (making `edit(browser)`
        first), until it has committed every change to the backend: the backend changed and
        settled, and the file the device then saved holds every entity acknowledged. Started
        again while it is not; AssertionError when it never is."""
        deadline = time.monotonic() + SYNC_SECONDS
        while True:
            before = self.state()
            with start(user_data) as browser:
                if edit:
                    edit(browser)
                    edit = None
                while self.state() == before and time.monotonic() < deadline:
                    time.sleep(0.2)
                state, settled = self.state(), time.monotonic()
                while time.monotonic() - settled < SETTLED_SECONDS:
                    time.sleep(0.2)
                    if self.state() != state:
                        state, settled = self.state(), time.monotonic()
            if committed(os.path.join(user_data, "Default", "Bookmarks")):
                return
            if time.monotonic() > deadline:
                raise AssertionError("the device of %s did not commit its changes" % user_data)
