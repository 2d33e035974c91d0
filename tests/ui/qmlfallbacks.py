#!/usr/bin/env python3
"""The QML bindings and functions qmlcachegen leaves to the interpreter, against a baseline.

Runs qmlcachegen over every QML file of the module, with its ahead-of-time compiler's log on,
and reads which bindings and functions it failed to compile to C++, and why. A fallback not in
the baseline fails: the build compiled it before, or it is new code that does not compile. A
baseline entry that no longer falls back fails too, so that the list only ever shrinks and a
later fault cannot hide behind a stale line.

  qmlfallbacks.py --qmlcachegen PATH --qmldir FILE --import DIR --rcc-dir DIR
                  --baseline FILE --files MANIFEST [--write]

MANIFEST has one "source-path<TAB>resource-path" a line. --write rewrites the baseline with
what the compiler reports now (after a fallback is fixed, or to start the list).
"""

import argparse
import collections
import concurrent.futures
import glob
import os
import re
import subprocess
import sys
import tempfile

COMPILING = re.compile(r'^qt\.qml\.compiler\.aot: Compiling (binding for property|function) "([^"]*)"')
FAILED = re.compile(r'^qt\.qml\.compiler\.aot: Compilation failed: "(.*)"$')
# The reason carries the file's path and the line: neither belongs in the baseline, which has
# to survive edits elsewhere in the file.
LOCATION = re.compile(r'^.*?:\d+:\d+: (?:warning|error): ')
# A reason may name a file by its absolute path ("component in /..."): its name is enough.
DIRECTORY = re.compile(r'/[^\s()"]*/(?=[^/\s()"]+)')


def fallbacks(args, source, resource, scratch):
    env = dict(os.environ, QT_LOGGING_RULES="qt.qml.compiler.aot.debug=true")
    command = [args.qmlcachegen, "--bare", "--resource-path", resource, "-I", args.import_dir,
               "-i", args.qmldir]
    for qrc in sorted(glob.glob(os.path.join(args.rcc_dir, "*.qrc"))):
        command += ["--resource", qrc]
    command += ["-o", os.path.join(scratch, resource.replace("/", "_") + ".cpp"), source]
    run = subprocess.run(command, env=env, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"qmlcachegen failed on {source} ({run.returncode}):\n{run.stderr}")
    name = resource.removeprefix("/Orvane/")
    compiled, found, current = 0, [], None
    for line in run.stderr.splitlines():
        if match := COMPILING.match(line):
            kind = "binding" if match.group(1).startswith("binding") else "function"
            current = f"{kind} {match.group(2)}"
            compiled += 1
        elif (match := FAILED.match(line)) and current:
            reason = DIRECTORY.sub("", LOCATION.sub("", match.group(1))).replace('\\"', '"')
            found.append(f"{name}: {current}: {reason}")
            current = None
    return compiled, found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qmlcachegen", required=True)
    parser.add_argument("--qmldir", required=True)
    parser.add_argument("--import", dest="import_dir", required=True)
    parser.add_argument("--rcc-dir", required=True)
    parser.add_argument("--baseline", required=True)
    parser.add_argument("--files", required=True)
    parser.add_argument("--write", action="store_true")
    args = parser.parse_args()

    with open(args.files) as manifest:
        files = [line.rstrip("\n").split("\t") for line in manifest if line.strip()]
    total, now = 0, []
    with tempfile.TemporaryDirectory() as scratch, concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
        for compiled, found in pool.map(lambda file: fallbacks(args, *file, scratch), files):
            total += compiled
            now += found
    if total == 0:
        sys.exit("the compiler reported no binding at all: its log format has changed")
    print(f"{total - len(now)} of {total} bindings and functions compiled to C++, "
          f"{len(now)} fall back to the interpreter")

    if args.write:
        with open(args.baseline, "w") as out:
            out.write("# Bindings and functions qmlcachegen cannot compile to C++ yet, with its reason.\n"
                      "# This list may only shrink: tests/ui/qmlfallbacks.py --write rewrites it.\n")
            out.writelines(entry + "\n" for entry in sorted(now))
        return 0

    with open(args.baseline) as known:
        baseline = collections.Counter(line.rstrip("\n") for line in known
                                       if line.strip() and not line.startswith("#"))
    current = collections.Counter(now)
    new = current - baseline
    gone = baseline - current
    for entry in sorted(new.elements()):
        print(f"NEW FALLBACK {entry}")
    for entry in sorted(gone.elements()):
        print(f"NOW COMPILED (delete from {os.path.basename(args.baseline)}) {entry}")
    return 1 if new or gone else 0


if __name__ == "__main__":
    sys.exit(main())
