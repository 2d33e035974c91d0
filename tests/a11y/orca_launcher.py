#!/usr/bin/python3
"""Starts Orca as /usr/bin/orca does, under a process name of its own.

/usr/bin/orca refuses to start beside another Orca of the same user (`pgrep -x orca`), and other
runs of the suite on this machine start theirs: this one is named "orvane-orca", so neither sees
the other. Its debug file is line-buffered, so what Orca speaks can be read while it runs.

Usage: orca_launcher.py --debug-file FILE --user-prefs DIR
"""

import argparse
import ctypes
import sys

from orca import debug


def set_process_name(name):
    libc = ctypes.CDLL(None)
    buffer = ctypes.create_string_buffer(name.encode())
    libc.prctl(15, ctypes.byref(buffer), 0, 0, 0)  # PR_SET_NAME


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--debug-file", required=True)
    parser.add_argument("--user-prefs", required=True)
    args = parser.parse_args()

    set_process_name("orvane-orca")
    debug.debugLevel = debug.LEVEL_ALL
    debug.eventDebugLevel = debug.LEVEL_OFF
    debug.debugFile = open(args.debug_file, "w", buffering=1)

    from orca import orca

    manager = orca.getSettingsManager()
    manager.activate(args.user_prefs, {})
    sys.path.insert(0, manager.getPrefsDir())
    return orca.main()


if __name__ == "__main__":
    sys.exit(main())
