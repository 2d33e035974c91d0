"""The real screen reader, Orca, on the test's own accessibility bus and X display.

Orca speaks through a speech-dispatcher of its own, started here on a private socket with its
audio going to libao's null driver (there is no sound card). What Orca speaks is read from its
debug file, whose "SPEECH OUTPUT" lines are the utterances in order.
"""

import os
import re
import shutil
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# "SPEECH OUTPUT: 'text'" and then the voice: " voice=NAME" and/or the voice's settings "{...}".
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)'(?: voice=\S+)?(?:\{.*\})?\s*$")


class ScreenReaderFailure(Exception):
    pass


def _speechd_config(directory):
    """The system's speech-dispatcher configuration, with espeak-ng through libao."""
    os.makedirs(directory)
    with open("/etc/speech-dispatcher/speechd.conf") as system:
        lines = [line for line in system if not line.lstrip().startswith("Include")]
    lines += [
        'AudioOutputMethod "libao"\n',
        "DefaultModule espeak-ng\n",
        'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n',
    ]
    with open(os.path.join(directory, "speechd.conf"), "w") as conf:
        conf.writelines(lines)
    os.symlink("/etc/speech-dispatcher/modules", os.path.join(directory, "modules"))


class ScreenReader:
    """Orca and its speech server, for one journey; stop() ends both."""

    def __init__(self, display, limit=30.0):
        self.limit = limit
        self.dir = tempfile.mkdtemp(prefix="orvane-orca-")
        home = os.path.join(self.dir, "home")
        runtime = os.path.join(self.dir, "run")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        with open(os.path.join(home, ".libao"), "w") as libao:
            libao.write("default_driver=null\n")
        config = os.path.join(home, ".config")
        _speechd_config(os.path.join(config, "speech-dispatcher"))
        socket = os.path.join(runtime, "speechd.sock")
        self.env = dict(
            os.environ,
            DISPLAY=display,
            HOME=home,
            XDG_CONFIG_HOME=config,
            XDG_DATA_HOME=os.path.join(home, ".local", "share"),
            XDG_CACHE_HOME=os.path.join(home, ".cache"),
            XDG_RUNTIME_DIR=runtime,
            SPEECHD_ADDRESS=f"unix_socket:{socket}",
        )
        self.debug_file = os.path.join(self.dir, "orca-debug.txt")
        self.speechd = None
        self.orca = None
        self._read = 0
        self._pending = ""
        self.utterances = []
        try:
            self.speechd = subprocess.Popen(
                ["speech-dispatcher", "--run-single", "--timeout", "0",
                 "--communication-method", "unix_socket", "--socket-path", socket,
                 "--config-dir", os.path.join(config, "speech-dispatcher"),
                 "--pid-file", os.path.join(runtime, "speechd.pid"),
                 "--log-dir", os.path.join(self.dir, "speechd-log")],
                env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            )
            self._until("speech-dispatcher did not open its socket", lambda: os.path.exists(socket))
            self.orca = subprocess.Popen(
                ["/usr/bin/python3", os.path.join(HERE, "orca_launcher.py"),
                 "--debug-file", self.debug_file, "--user-prefs", os.path.join(home, "orca")],
                env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT,
            )
            # Orca's first words: it is listening from here on.
            self.wait_said(lambda text: "screen reader on" in text.lower(), since=0)
        except Exception:
            self.stop()
            raise

    def _until(self, what, condition):
        deadline = time.monotonic() + self.limit
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.05)
        raise ScreenReaderFailure(what)

    def _poll(self):
        try:
            with open(self.debug_file, encoding="utf-8", errors="replace") as log:
                log.seek(self._read)
                chunk = log.read()
                self._read = log.tell()
        except FileNotFoundError:
            return
        self._pending += chunk
        *complete, self._pending = self._pending.split("\n")
        for line in complete:
            match = SPOKEN.search(line)
            if match:
                self.utterances.append(match.group(1))

    def mark(self):
        """Where the next utterance will be: pass it as `since` to hear only what follows."""
        self._poll()
        return len(self.utterances)

    def said(self, since=0):
        self._poll()
        return self.utterances[since:]

    def wait_said(self, heard, since, timeout=None, what=None):
        """Waits until an utterance after `since` satisfies `heard` (a predicate, or text that
        must be in it, case-insensitive); returns it."""
        if isinstance(heard, str):
            wanted = heard.lower()
            test = lambda text: wanted in text.lower()  # noqa: E731
            what = what or repr(heard)
        else:
            test = heard
        deadline = time.monotonic() + (timeout or self.limit)
        while True:
            for text in self.said(since):
                if test(text):
                    return text
            if self.orca is not None and self.orca.poll() is not None:
                raise ScreenReaderFailure(f"Orca ended with status {self.orca.returncode}")
            if time.monotonic() > deadline:
                raise ScreenReaderFailure(
                    f"Orca did not say {what or 'the expected words'}; it said {self.said(since)}")
            time.sleep(0.05)

    def stop(self):
        for process in (self.orca, self.speechd):
            if process is None or process.poll() is not None:
                continue
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self._poll()

    def close(self, keep_debug_file=False):
        self.stop()
        if keep_debug_file:
            return
        shutil.rmtree(self.dir, ignore_errors=True)
