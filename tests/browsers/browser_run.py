"""What the end-to-end tests' browser clients share: a browser started headless on a folder of its
own with its output kept for the errors, the port file it writes once it listens, and its end
when asked."""

import os
import subprocess
import tempfile
import time


class BrowserRun:
    """One run of a browser: started by the constructor, ended by close() (or the context
    manager's exit), which first asks it to quit, so that it writes what it holds. A client sets
    the class attributes and implements _ask_to_quit() and _disconnect()."""

    error = RuntimeError  # the client's own error
    protocol = ""         # what the port file names, for the errors
    start_seconds = 30    # how long the browser may take to start,
    close_seconds = 30    # and to end

    def __init__(self, command, port_file, env=None):
        if os.path.exists(port_file):
            os.remove(port_file)
        self.port_file = port_file
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=self.log, env=env)

    def _connect(self, connect):
        """Runs `connect`; a browser that cannot be reached is ended before the error goes on."""
        try:
            connect()
        except BaseException:
            self.process.kill()
            self.process.wait()
            raise

    def _reach_port(self, reach):
        """What `reach` makes of the port file's text once the browser listens; until then the
        file is missing or `reach` raises ValueError or ConnectionRefusedError."""
        deadline = time.monotonic() + self.start_seconds
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise self.error("the browser ended at its start:\n" + self._log_text())
            try:
                with open(self.port_file) as text:
                    return reach(text.read())
            except (FileNotFoundError, ValueError, ConnectionRefusedError):
                time.sleep(0.05)
        raise self.error("the browser did not open its %s port:\n%s" %
                         (self.protocol, self._log_text()))

    def _log_text(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")

    def close(self):
        if self.process.poll() is None:
            self._ask_to_quit()
            try:
                self.process.wait(self.close_seconds)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
                raise self.error("the browser did not end when asked to")
        self._disconnect()
        self.log.close()

    def kill(self):
        """Ends the browser at once, as a crash does: nothing it holds unsaved is written."""
        self.process.kill()
        self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()
