#!/usr/bin/env python3
"""Fails when the product code has an include cycle between units.

A unit is a header with its source (platform/forms/form.h and form.cpp). Unit A depends on unit B
when A's header or source includes B's header. Tests, benchmarks and generated files are not
product code.
"""
import os
import re
import sys

ROOTS = ["app", "catalogue", "playback", "platform", "store", "ui", "resources"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def units(top):
    found = {}
    for root in ROOTS:
        for folder, _, files in os.walk(os.path.join(top, root)):
            for name in files:
                if name.endswith((".h", ".cpp")):
                    path = os.path.relpath(os.path.join(folder, name), top)
                    found.setdefault(os.path.splitext(path)[0], []).append(path)
    return found


def graph(top, found):
    edges = {unit: set() for unit in found}
    for unit, paths in found.items():
        for path in paths:
            with open(os.path.join(top, path), encoding="utf-8") as source:
                for included in INCLUDE.findall(source.read()):
                    target = os.path.splitext(included)[0]
                    if target in found and target != unit:
                        edges[unit].add(target)
    return edges


def cycles(edges):
    index, low, stack, on_stack, result = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(edges[node]):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            if len(component) > 1:
                result.append(sorted(component))

    sys.setrecursionlimit(10000)
    for node in sorted(edges):
        if node not in index:
            visit(node)
    return result


def main():
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    found = cycles(graph(top, units(top)))
    for component in found:
        print("include cycle between units: " + " <-> ".join(component))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
