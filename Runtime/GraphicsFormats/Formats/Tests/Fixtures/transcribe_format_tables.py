#!/usr/bin/python3
"""Transcribes the format tables of the design document (Markdown) into the CSV files the format
tests read, so that the tests hold the engine's tables to the document's, cell by cell.

    transcribe_format_tables.py <document.md> <output folder>

Writes texture_formats.csv (the texture-format enumeration), graphics_format_families.csv (the
thirteen regular graphics-format families) and graphics_formats.csv (the other graphics formats).
Each table is found by its header row; cells lose their backticks and quotes, and a display name
written as none ("...") becomes empty. Run once when the document's tables change; the output is
committed beside this script."""

import csv
import os
import sys

TABLES = {
    "texture_formats.csv": ["Value", "Name", "Display name", "Bytes per pixel", "Family", "Alpha"],
    "graphics_format_families.csv": ["Values", "Component bits", "Kind", "Flags", "`blockSize` of the four members"],
    "graphics_formats.csv": ["Value", "Name", "Block bytes", "Block", "Components", "Counts", "Fallback", "Alpha format",
                             "Texture format", "Render-texture format", "Flags"],
}


def cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def clean(cell):
    cell = cell.replace("`", "")
    if cell.startswith("none ("):
        return ""
    if len(cell) >= 2 and cell[0] == '"' and cell[-1] == '"':
        cell = cell[1:-1]
    return cell


def find_table(lines, header):
    for index, line in enumerate(lines):
        if line.startswith("|") and cells(line) == header:
            rows = []
            for row in lines[index + 2:]:
                if not row.startswith("|"):
                    break
                rows.append([clean(cell) for cell in cells(row)])
            return rows
    raise SystemExit("no table with the header " + " | ".join(header))


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as document:
        lines = document.read().splitlines()
    for file_name, header in TABLES.items():
        rows = find_table(lines, header)
        with open(os.path.join(sys.argv[2], file_name), "w", newline="", encoding="utf-8") as output:
            writer = csv.writer(output, lineterminator="\n")
            writer.writerow([clean(cell) for cell in header])
            writer.writerows(rows)


if __name__ == "__main__":
    main()
