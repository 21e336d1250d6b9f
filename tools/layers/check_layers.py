#!/usr/bin/env python3
"""Fails when an include in src/ runs up the layers.

The layers are the order of the add_subdirectory lines in src/CMakeLists.txt: a folder
includes only from itself and the folders before it. A line may name a subfolder
(shell/kit): its files form a layer of their own, and a file belongs to the longest folder
named that holds it. Inside catalog/ the same holds for the roles in
src/catalog/CMakeLists.txt. cast and transfer never include each other.

    check_layers.py SRC_DIR      checks the tree, prints each include that runs up
    check_layers.py --self-test  checks that a made-up tree with one include running up fails
"""
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SUBDIRECTORY = re.compile(r'^\s*add_subdirectory\(\s*([A-Za-z0-9_/]+)\s*\)', re.M)
# Folders that must not know each other although one comes after the other.
STRANGERS = [{"cast", "transfer"}]


def layer_order(cmake_file):
    with open(cmake_file, encoding="utf-8") as f:
        return SUBDIRECTORY.findall(f.read())


def layer_of(parts, rank):
    """The longest folder of the order that holds the path given as its parts, or None."""
    for n in range(len(parts), 0, -1):
        folder = "/".join(parts[:n])
        if folder in rank:
            return folder
    return None


def violations(src):
    order = layer_order(os.path.join(src, "CMakeLists.txt"))
    rank = {name: i for i, name in enumerate(order)}
    roles_file = os.path.join(src, "catalog", "CMakeLists.txt")
    roles = layer_order(roles_file) if os.path.exists(roles_file) else []
    role_rank = {name: i for i, name in enumerate(roles)}
    found = []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, name)
            parts = os.path.relpath(path, src).split(os.sep)
            folder = layer_of(parts[:-1], rank)
            if folder is None:
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = match.group(1).split("/")
                    layer = layer_of(target[:-1], rank)
                    if len(target) < 2 or layer is None:
                        continue  # a file beside it, or a library's header
                    where = f"{os.path.relpath(path, src)}:{number}: includes \"{match.group(1)}\""
                    if rank[layer] > rank[folder]:
                        found.append(f"{where}, and {layer}/ comes after {folder}/")
                    elif {folder, layer} in STRANGERS:
                        found.append(f"{where}: {folder}/ and {layer}/ never use each other")
                    elif (folder == layer == "catalog" and len(parts) > 2 and len(target) > 2
                          and parts[1] in role_rank and target[1] in role_rank
                          and role_rank[target[1]] > role_rank[parts[1]]):
                        found.append(f"{where}, and catalog/{target[1]}/ comes after catalog/{parts[1]}/")
    return found


def self_test():
    files = {
        "CMakeLists.txt": "add_subdirectory(common)\nadd_subdirectory(catalog)\n"
                          "add_subdirectory(shell/kit)\nadd_subdirectory(cast)\n"
                          "add_subdirectory(transfer)\nadd_subdirectory(shell/root)\n",
        "catalog/CMakeLists.txt": "add_subdirectory(core)\nadd_subdirectory(service)\n",
        "common/text.h": '#include <string>\n#include "common/clock.h"\n',
        "catalog/service/a.cpp": '#include "catalog/core/record.h"\n#include "common/text.h"\n',
        "shell/kit/navigator.h": '#include "common/text.h"\n',
        "cast/cast_state.h": '#include "shell/kit/navigator.h"\n',
        "shell/root/root.cpp": '#include "cast/cast_state.h"\n#include "shell/kit/navigator.h"\n',
    }
    broken = {
        "common/up.h": '#include "catalog/core/record.h"\n',
        "catalog/core/up.cpp": '#include "catalog/service/a.h"\n',
        "transfer/up.cpp": '#  include "cast/cast_state.h"\n',
        "shell/kit/up.h": '#include "shell/root/root.h"\n',
        "cast/up.cpp": '#include "shell/root/root.h"\n',
    }
    with tempfile.TemporaryDirectory() as clean, tempfile.TemporaryDirectory() as dirty:
        for tree, content in ((clean, files), (dirty, {**files, **broken})):
            for rel, text in content.items():
                os.makedirs(os.path.dirname(os.path.join(tree, rel)), exist_ok=True)
                with open(os.path.join(tree, rel), "w", encoding="utf-8") as f:
                    f.write(text)
        ok = violations(clean)
        bad = violations(dirty)
    expected = ["common/up.h", "catalog/core/up.cpp", "transfer/up.cpp", "shell/kit/up.h", "cast/up.cpp"]
    if ok or len(bad) != len(expected) or not all(any(b.startswith(e) for b in bad) for e in expected):
        print("check_layers: the self-test did not find what it should", file=sys.stderr)
        print("clean tree:", ok, "\nbroken tree:", bad, file=sys.stderr)
        return 1
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    found = violations(argv[1])
    for line in found:
        print(line, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
