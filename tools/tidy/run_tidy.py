#!/usr/bin/env python3
"""Runs clang-tidy (the checks in the repository's .clang-tidy) over our own sources.

    run_tidy.py BUILD_DIR [JOBS]

Takes every translation unit of src/ from BUILD_DIR/compile_commands.json (generated
sources such as the QML cache are not ours and stay out), checks it and the headers of
src/ it includes, and fails when any finding is printed. The compile database is GCC's,
and each build type adds flags of its own that clang may not know (-fcoroutines, which
C++20 turns on by itself; GCC 12's -Wno-error=restrict and its kin in Release and
sanitizer builds). Rather than a list that the next flag outgrows, every distinct -W and
-f flag of the database is tried once on an empty unit, and those clang rejects are
dropped.
"""
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SRC = os.path.join(ROOT, "src") + os.sep
FINDING = re.compile(r"^(/[^:]+):(\d+):(\d+): (warning|error): (.*)$", re.M)
# RapidJSON's member iterators compare through a template that C++20's reversed
# operators make ambiguous to clang (GCC takes the one viable function); that is the
# library's header, not our code.
EXTRA = ["--extra-arg=-Wno-ambiguous-reversed-operator"]


def arguments(entry):
    return entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])


def probed(word):
    # Linker, assembler and preprocessor pass-throughs are not clang's own options.
    return (word.startswith("-W") and not word.startswith(("-Wl,", "-Wa,", "-Wp,"))) or \
        word.startswith("-f")


def clang_rejects(flag, scratch):
    """True when clang-tidy's compiler stops on FLAG (an unknown warning fails under -Werror)."""
    empty = os.path.join(scratch, "empty.cpp")
    result = subprocess.run(
        ["clang-tidy", "--quiet", "--checks=-*,bugprone-use-after-move", empty, "--",
         "-x", "c++", "-std=c++20", "-Werror", flag],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, cwd=scratch)
    return result.returncode != 0


def own_units(build, jobs, scratch):
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    units = []
    for entry in entries:
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if not path.startswith(SRC) or not path.endswith(".cpp"):
            continue
        units.append({"directory": entry["directory"], "file": path,
                      "arguments": arguments(entry)})
    flags = sorted({w for unit in units for w in unit["arguments"] if probed(w)})
    open(os.path.join(scratch, "empty.cpp"), "w", encoding="utf-8").close()
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        rejected = {flag for flag, bad in zip(
            flags, pool.map(lambda flag: clang_rejects(flag, scratch), flags)) if bad}
    if rejected:
        print("run_tidy: clang does not take " + " ".join(sorted(rejected)))
    for unit in units:
        unit["arguments"] = [w for w in unit["arguments"] if w not in rejected]
    return units


def tidy(database, unit):
    result = subprocess.run(
        ["clang-tidy", "-p", database, "--quiet", "--header-filter=^" + re.escape(SRC)] + EXTRA +
        [unit],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, cwd=ROOT)
    findings = [m for m in FINDING.finditer(result.stdout) if m.group(1).startswith(SRC)]
    return unit, findings, result.returncode, result.stdout


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count() or 1
    seen = set()
    failed = False
    with tempfile.TemporaryDirectory() as database:
        units = own_units(build, jobs, database)
        if not units:
            print("run_tidy: no translation unit of src/ in the compile database", file=sys.stderr)
            return 2
        with open(os.path.join(database, "compile_commands.json"), "w", encoding="utf-8") as f:
            json.dump(units, f)
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            for unit, findings, code, output in pool.map(
                    lambda u: tidy(database, u["file"]), units):
                for m in findings:
                    key = m.group(0)
                    if key not in seen:
                        seen.add(key)
                        print(os.path.relpath(m.group(1), ROOT) + ":" + m.group(2) + ":" +
                              m.group(3) + ": " + m.group(4) + ": " + m.group(5))
                if code != 0 and not findings:
                    failed = True
                    print("run_tidy: clang-tidy failed on " + os.path.relpath(unit, ROOT))
                    print(output[-2000:])
    print("run_tidy: %d units, %d findings" % (len(units), len(seen)))
    return 1 if seen or failed else 0


if __name__ == "__main__":
    sys.exit(main())
