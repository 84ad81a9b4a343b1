#!/usr/bin/env python3
"""What a reader of a translated page meets, counted against the page it was translated from.

    damage_counts.py SOURCE_DIR OUTPUT_DIR...

For every page (*.html, *.htm) under SOURCE_DIR, the page of the same relative path under each
OUTPUT_DIR is compared with it, and one line per OUTPUT_DIR gives the sums over all pages:

  emptied   inline elements (links, spans, emphasis, code...) whose text held a visible
            character in the source and holds none in the output; an element is paired with the
            one of the same tag and attributes that comes as often before it in the other page
  glued     places where an inline tag boundary stands between two word characters with no blank
            between them (a word runs into a link or an emphasis), counted in the output; the
            source's own count is printed beside it, so that what the translation added shows
  a+letter  places where "</a>" is followed directly by a letter in the saved markup

A page missing from an output folder is counted once under "missing". Only the standard library
is used.
"""
import html.parser
import os
import re
import sys

INLINE = {
    "a", "abbr", "acronym", "b", "bdi", "bdo", "big", "cite", "code", "dfn", "em", "font", "i", "kbd", "label",
    "mark", "q", "s", "samp", "small", "span", "strike", "strong", "sub", "sup", "tt", "u", "var",
}
VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source", "track", "wbr"}
HIDDEN = {"script", "style", "template", "title", "head"}
BOUNDARY = "\x00"  # stands for an inline tag boundary in the flat text
BREAK = " "  # a block boundary reads as a blank


class Reader(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.flat = []  # text, with BOUNDARY marks
        self.elements = []  # [signature, text pieces]
        self.open = []  # (tag, element index or None)
        self.hidden = 0

    def handle_starttag(self, tag, attrs):
        if tag in VOID:
            if tag in ("br", "img", "input", "hr"):
                self.flat.append(BREAK)
            return
        if tag in HIDDEN:
            self.hidden += 1
        index = None
        if tag in INLINE and not self.hidden:
            index = len(self.elements)
            self.elements.append([(tag, tuple(sorted((k, v or "") for k, v in attrs))), []])
            self.flat.append(BOUNDARY)
        elif not self.hidden:
            self.flat.append(BREAK)
        self.open.append((tag, index))

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID:
            self.handle_endtag(tag)

    def handle_endtag(self, tag):
        if not any(t == tag for t, _ in self.open):
            return
        while self.open:
            t, index = self.open.pop()
            if t in HIDDEN:
                self.hidden -= 1
            if not self.hidden:
                self.flat.append(BOUNDARY if index is not None else BREAK)
            if t == tag:
                break

    def handle_data(self, data):
        if self.hidden:
            return
        self.flat.append(data)
        for _, index in self.open:
            if index is not None:
                self.elements[index][1].append(data)


def read(path):
    with open(path, "rb") as f:
        raw = f.read()
    text = raw.decode("utf-8", errors="replace")
    reader = Reader()
    reader.feed(text)
    reader.close()
    return text, reader


def glued(flat):
    text = "".join(flat)
    count = 0
    for m in re.finditer(BOUNDARY + "+", text):
        before = text[m.start() - 1] if m.start() > 0 else " "
        after = text[m.end()] if m.end() < len(text) else " "
        count += before.isalnum() and after.isalnum()
    return count


def visible(pieces):
    return any(not c.isspace() for piece in pieces for c in piece)


def emptied(source, output):
    seen = {}
    out_by_signature = {}
    for signature, pieces in output.elements:
        out_by_signature.setdefault(signature, []).append(pieces)
    count = 0
    for signature, pieces in source.elements:
        k = seen.get(signature, 0)
        seen[signature] = k + 1
        if not visible(pieces):
            continue
        others = out_by_signature.get(signature, [])
        if k < len(others) and not visible(others[k]):
            count += 1
    return count


LINK_LETTER = re.compile(r"</a>[^\W\d_]", re.IGNORECASE)


def pages(root):
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if name.endswith((".html", ".htm")):
                yield os.path.relpath(os.path.join(folder, name), root)


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    source_root, outputs = sys.argv[1], sys.argv[2:]
    sources = {}
    for page in pages(source_root):
        text, reader = read(os.path.join(source_root, page))
        sources[page] = (text, reader)
    source_glued = sum(glued(r.flat) for _, r in sources.values())
    source_links = sum(len(LINK_LETTER.findall(t)) for t, _ in sources.values())
    print(f"{'':28} {'pages':>6} {'emptied':>8} {'glued':>7} {'a+letter':>9} {'missing':>8}")
    print(f"{'source':28} {len(sources):6d} {0:8d} {source_glued:7d} {source_links:9d} {0:8d}")
    for output in outputs:
        totals = [0, 0, 0, 0]
        for page, (_, source) in sources.items():
            path = os.path.join(output, page)
            if not os.path.exists(path):
                totals[3] += 1
                continue
            text, reader = read(path)
            totals[0] += emptied(source, reader)
            totals[1] += glued(reader.flat)
            totals[2] += len(LINK_LETTER.findall(text))
        label = os.path.basename(os.path.normpath(output))
        print(f"{label:28} {len(sources):6d} {totals[0]:8d} {totals[1]:7d} {totals[2]:9d} {totals[3]:8d}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
