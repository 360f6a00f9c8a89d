#!/usr/bin/python3
"""Rewrites the pair kerning of a subset font into the one form stb_truetype
(used by NanoVG's fontstash) reads.

stb_truetype looks only at GPOS lookups of type 2 that are not wrapped in
Extension lookups, and stops at the first subtable that covers the left
glyph. Fira keeps its kerning in Extension-wrapped lookups spread over many
class-based subtables, so fontstash would draw it without any kerning.

This script evaluates the font's `kern` feature for every pair of glyphs
reachable through the cmap, the way an OpenType shaper does (per lookup the
first subtable that applies, values of all lookups summed), and replaces
GPOS with a single lookup of format-1 pair adjustments (x advance only).
GSUB and GDEF go too: nothing that draws with these fonts reads them.

usage: flatten_kern.py IN.ttf OUT.ttf
"""
import sys

from fontTools.otlLib import builder as otl
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables import otTables as ot


def kern_lookup_indices(gpos):
    """Lookups of the kern feature for Latin (default language system)."""
    scripts = {r.ScriptTag: r.Script for r in gpos.ScriptList.ScriptRecord}
    script = scripts.get("latn") or scripts.get("DFLT")
    if script is None or script.DefaultLangSys is None:
        return []
    lookups = []
    for fi in script.DefaultLangSys.FeatureIndex:
        rec = gpos.FeatureList.FeatureRecord[fi]
        if rec.FeatureTag == "kern":
            lookups.extend(rec.Feature.LookupListIndex)
    return sorted(set(lookups))


def x_advance(value):
    return getattr(value, "XAdvance", 0) or 0 if value is not None else 0


class PairLookup:
    """One pair-adjustment lookup with its subtables unwrapped and indexed."""

    IGNORE_MARKS = 0x0008

    def __init__(self, lookup, mark_glyphs):
        self.ignore_marks = bool(lookup.LookupFlag & self.IGNORE_MARKS)
        self.marks = mark_glyphs
        self.subtables = []
        for st in lookup.SubTable:
            if lookup.LookupType == 9:
                if st.ExtensionLookupType != 2:
                    continue
                st = st.ExtSubTable
            elif lookup.LookupType != 2:
                continue
            cover = {g: i for i, g in enumerate(st.Coverage.glyphs)}
            if st.Format == 1:
                sets = []
                for ps in st.PairSet:
                    sets.append({r.SecondGlyph: x_advance(r.Value1) for r in ps.PairValueRecord})
                self.subtables.append((1, cover, sets))
            elif st.Format == 2:
                cd1 = st.ClassDef1.classDefs if st.ClassDef1 else {}
                cd2 = st.ClassDef2.classDefs if st.ClassDef2 else {}
                rows = [[x_advance(c2.Value1) for c2 in c1.Class2Record]
                        for c1 in st.Class1Record]
                self.subtables.append((2, cover, (cd1, cd2, rows)))

    def value(self, g1, g2):
        if self.ignore_marks and (g1 in self.marks or g2 in self.marks):
            return 0
        for fmt, cover, data in self.subtables:
            idx = cover.get(g1)
            if idx is None:
                continue
            if fmt == 1:
                v = data[idx].get(g2)
                if v is None:
                    continue  # a format-1 subtable applies only to listed pairs
                return v
            cd1, cd2, rows = data
            c1, c2 = cd1.get(g1, 0), cd2.get(g2, 0)
            if c1 >= len(rows) or c2 >= len(rows[c1]):
                continue
            return rows[c1][c2]
        return 0


def flatten(font):
    pairs = {}
    if "GPOS" in font:
        gpos = font["GPOS"].table
        marks = set()
        if "GDEF" in font and font["GDEF"].table.GlyphClassDef:
            marks = {g for g, c in font["GDEF"].table.GlyphClassDef.classDefs.items() if c == 3}
        lookups = [PairLookup(gpos.LookupList.Lookup[i], marks)
                   for i in kern_lookup_indices(gpos)]
        glyphs = sorted(set(font.getBestCmap().values()), key=font.getGlyphID)
        for g1 in glyphs:
            for g2 in glyphs:
                v = sum(lk.value(g1, g2) for lk in lookups)
                if v:
                    pairs[(g1, g2)] = v
    for tag in ("GPOS", "GSUB", "GDEF"):
        if tag in font:
            del font[tag]
    if pairs:
        font["GPOS"] = build_gpos(font, pairs)
    return pairs


def build_gpos(font, pairs):
    glyph_map = font.getReverseGlyphMap()
    values = {(a, b): (otl.buildValue({"XAdvance": v}), None) for (a, b), v in pairs.items()}
    subtable = otl.buildPairPosGlyphsSubtable(values, glyph_map, valueFormat1=4, valueFormat2=0)
    lookup = otl.buildLookup([subtable], flags=0)

    table = ot.GPOS()
    table.Version = 0x00010000
    table.LookupList = ot.LookupList()
    table.LookupList.Lookup = [lookup]
    feature = ot.Feature()
    feature.FeatureParams = None
    feature.LookupListIndex = [0]
    record = ot.FeatureRecord()
    record.FeatureTag = "kern"
    record.Feature = feature
    table.FeatureList = ot.FeatureList()
    table.FeatureList.FeatureRecord = [record]
    table.ScriptList = ot.ScriptList()
    table.ScriptList.ScriptRecord = []
    for tag in ("DFLT", "latn"):
        langsys = ot.LangSys()
        langsys.LookupOrder = None
        langsys.ReqFeatureIndex = 0xFFFF
        langsys.FeatureIndex = [0]
        script = ot.Script()
        script.DefaultLangSys = langsys
        script.LangSysRecord = []
        srec = ot.ScriptRecord()
        srec.ScriptTag = tag
        srec.Script = script
        table.ScriptList.ScriptRecord.append(srec)
    gpos = newTable("GPOS")
    gpos.table = table
    return gpos


def check(path, pairs):
    """The written font must hold exactly one plain type-2 lookup with the pairs."""
    font = TTFont(path)
    if not pairs:
        return "GPOS" not in font
    lookups = font["GPOS"].table.LookupList.Lookup
    if len(lookups) != 1 or lookups[0].LookupType != 2:
        return False
    found = {}
    for st in lookups[0].SubTable:
        if st.Format != 1 or st.ValueFormat1 != 4 or st.ValueFormat2 != 0:
            return False
        for g1, ps in zip(st.Coverage.glyphs, st.PairSet):
            ids = [font.getGlyphID(r.SecondGlyph) for r in ps.PairValueRecord]
            if ids != sorted(ids):  # stb_truetype binary-searches the second glyph
                return False
            for r in ps.PairValueRecord:
                found.setdefault((g1, r.SecondGlyph), r.Value1.XAdvance)
    return found == pairs


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    src, dst = sys.argv[1], sys.argv[2]
    font = TTFont(src, recalcTimestamp=False)
    pairs = flatten(font)
    font.save(dst)
    if not check(dst, pairs):
        print(f"{dst}: kerning did not come out as one plain pair lookup", file=sys.stderr)
        return 1
    print(f"{dst}: {len(pairs)} kerning pairs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
