#!/usr/bin/env python3
"""The folders of src/ include one another one way only.

Every quoted include of a file under src/ names the folder it comes from; a
folder may include folders below it and never one above, so the folder graph
has no circle. This prints each folder with the folders it includes, lowest
first, and fails on any circle, naming its folders and the includes that
close it.
"""

import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent / "src"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCES = ("*.h", "*.cpp", "*.c")


def folder_graph(root):
    """{folder: {included folder: [(file, included path)]}} for includes between folders."""
    graph = {}
    for pattern in SOURCES:
        for path in root.rglob(pattern):
            source = path.relative_to(root)
            folder = source.parent.as_posix()
            graph.setdefault(folder, {})
            for included in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
                # Only the project's own files; generated headers and the system's are no folder of src/.
                if not (root / included).is_file():
                    continue
                target = pathlib.PurePosixPath(included).parent.as_posix()
                if target != folder:
                    graph[folder].setdefault(target, []).append((source.as_posix(), included))
    return graph


def circles(graph):
    """The strongly connected parts of more than one folder (Tarjan's algorithm)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for target in graph.get(node, {}):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            part = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                part.append(member)
                if member == node:
                    break
            if len(part) > 1:
                found.append(sorted(part))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def lowest_first(graph):
    order, placed = [], set()

    def place(node):
        if node in placed:
            return
        placed.add(node)
        for target in sorted(graph.get(node, {})):
            place(target)
        order.append(node)

    for node in sorted(graph):
        place(node)
    return order


def main():
    graph = folder_graph(ROOT)
    found = circles(graph)
    for part in found:
        print("circle: " + " <-> ".join(part))
        for folder in part:
            for target, includes in sorted(graph[folder].items()):
                if target in part:
                    for source, included in includes:
                        print(f"  {source} includes {included}")
    if found:
        return 1
    for folder in lowest_first(graph):
        print(f"{folder} -> {', '.join(sorted(graph[folder])) or '(nothing)'}")
    print(f"includes run one way: {len(graph)} folders, no circle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
