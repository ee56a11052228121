#!/usr/bin/env python3
"""Prints the paragraphs (<p> elements) of an HTML chapter, one per line.

Usage: extract_paragraphs.py CHAPTER.html[.gz] > paragraphs.txt
White space inside a paragraph is collapsed to single spaces; empty
paragraphs are skipped. Debian's manuals are translated paragraph by
paragraph, so the n-th line of a translation faces the n-th line of the
original.
"""
import gzip
import html.parser
import sys


class Paragraphs(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.depth = 0
        self.current = []
        self.paragraphs = []

    def handle_starttag(self, tag, attrs):
        if tag == "p":
            if self.depth == 0:
                self.current = []
            self.depth += 1

    def handle_endtag(self, tag):
        if tag == "p" and self.depth > 0:
            self.depth -= 1
            if self.depth == 0:
                text = " ".join("".join(self.current).split())
                if text:
                    self.paragraphs.append(text)

    def handle_data(self, data):
        if self.depth > 0:
            self.current.append(data)


def read(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt", encoding="utf-8", errors="replace") as f:
        return f.read()


def paragraphs(path):
    parser = Paragraphs()
    parser.feed(read(path))
    return parser.paragraphs


if __name__ == "__main__":
    for p in paragraphs(sys.argv[1]):
        print(p)
