#!/usr/bin/env python3
"""Makes the font files the text tests read, with fontTools from Debian's DejaVu faces.

usage:
  make_text_fonts.py faces <folder>   single faces for the font-data tests:
      Foo-Bold.ttf      DejaVu Sans Bold renamed to the family "Foo" (style "Bold", bold flags)
      Foo-BoldOblique.ttf  DejaVu Sans Bold Oblique renamed to "Foo" (bold and italic flags)
      Bar.ttf           DejaVu Sans renamed to the family "Bar"
      NoFamily.ttf      DejaVu Sans without any family name
      Subset.ttf        DejaVu Sans cut to the letters A to Z (the fuzz seeds' small face)
  make_text_fonts.py tree <folder>    a folder tree for the installed-font scan:
      DejaVuSans.TTF, sub/DejaVuSerif.Otf     DejaVu copies with mixed-case extensions
      sub/skip.woff, sub/skip.pfb             font files of other extensions (never scanned)
      sub/deeper/collection.ttc               three faces: DejaVu Sans Mono, its bold, DejaVu Serif Bold
      sub/deeper/terminus.ttf                 a bitmap-only face under a TrueType name
      foo/a-demi.ttf                          family Foo bold, style "Demi" (first)
      foo/b-bold.ttf                          family Foo bold, style "Bold" (replaces)
      foo/c-semibold.ttf                      family Foo bold, style "Semibold" (does not)
      notes.ttf                               text, not a font
      locked/DejaVuSans-Bold.ttf              a folder without permissions (root still reads it)
"""

import os
import shutil
import sys
from pathlib import Path

from fontTools import subset
from fontTools.ttLib import TTCollection, TTFont

DEJAVU = Path("/usr/share/fonts/truetype/dejavu")
TERMINUS = Path("/usr/share/fonts/opentype/terminus/terminus-normal.otb")

FAMILY_IDS = (1, 16)
STYLE_IDS = (2, 17)


def renamed(source, family, style=None):
    font = TTFont(source)
    names = font["name"]
    for record in list(names.names):
        if record.nameID in FAMILY_IDS:
            record.string = family
        elif style is not None and record.nameID in STYLE_IDS:
            record.string = style
        elif record.nameID in (3, 4, 6):
            record.string = family + ("-" + style if style else "")
    return font


def make_faces(folder):
    folder.mkdir(parents=True, exist_ok=True)
    renamed(DEJAVU / "DejaVuSans-Bold.ttf", "Foo", "Bold").save(folder / "Foo-Bold.ttf")
    renamed(DEJAVU / "DejaVuSans-BoldOblique.ttf", "Foo", "Bold Oblique").save(folder / "Foo-BoldOblique.ttf")
    renamed(DEJAVU / "DejaVuSans.ttf", "Bar").save(folder / "Bar.ttf")
    nameless = TTFont(DEJAVU / "DejaVuSans.ttf")
    names = nameless["name"]
    names.names = [record for record in names.names if record.nameID not in FAMILY_IDS]
    nameless.save(folder / "NoFamily.ttf")
    options = subset.Options()
    options.name_IDs = ["*"]
    cutter = subset.Subsetter(options)
    small = TTFont(DEJAVU / "DejaVuSans.ttf")
    cutter.populate(unicodes=range(ord("A"), ord("Z") + 1))
    cutter.subset(small)
    small.save(folder / "Subset.ttf")


def make_tree(root):
    (root / "sub" / "deeper").mkdir(parents=True, exist_ok=True)
    (root / "foo").mkdir(exist_ok=True)
    shutil.copyfile(DEJAVU / "DejaVuSans.ttf", root / "DejaVuSans.TTF")
    shutil.copyfile(DEJAVU / "DejaVuSerif.ttf", root / "sub" / "DejaVuSerif.Otf")
    shutil.copyfile(DEJAVU / "DejaVuSansMono.ttf", root / "sub" / "skip.woff")
    shutil.copyfile(DEJAVU / "DejaVuSansMono.ttf", root / "sub" / "skip.pfb")
    collection = TTCollection()
    collection.fonts = [TTFont(DEJAVU / name) for name in ("DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSerif-Bold.ttf")]
    collection.save(root / "sub" / "deeper" / "collection.ttc")
    shutil.copyfile(TERMINUS, root / "sub" / "deeper" / "terminus.ttf")
    renamed(DEJAVU / "DejaVuSans-Bold.ttf", "Foo", "Demi").save(root / "foo" / "a-demi.ttf")
    renamed(DEJAVU / "DejaVuSans-Bold.ttf", "Foo", "Bold").save(root / "foo" / "b-bold.ttf")
    renamed(DEJAVU / "DejaVuSans-Bold.ttf", "Foo", "Semibold").save(root / "foo" / "c-semibold.ttf")
    (root / "notes.ttf").write_text("these are notes, not a font\n")
    locked = root / "locked"
    locked.mkdir(exist_ok=True)
    shutil.copyfile(DEJAVU / "DejaVuSans-Bold.ttf", locked / "DejaVuSans-Bold.ttf")
    os.chmod(locked, 0)


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("faces", "tree"):
        print(__doc__, file=sys.stderr)
        return 2
    folder = Path(sys.argv[2])
    if sys.argv[1] == "faces":
        make_faces(folder)
    else:
        make_tree(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
