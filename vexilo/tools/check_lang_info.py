#!/usr/bin/env python3
"""Checks how well lang_info.cfg names the language of real texts.

Usage: check_lang_info.py [lang_info.cfg]

Reads the translations of the system's gettext catalogues
(/usr/share/locale/<locale>/LC_MESSAGES/*.mo), cuts each language's text
into pieces of about 300 characters, detects each piece the way DetectLang
does (count per language, then lower weight, then lower id) and prints the
share of pieces named right, with the most frequent wrong answer.
"""
import collections
import glob
import gettext
import json
import os
import sys

LOCALES = {
    'zh_CN': 1, 'en': 2, 'ja': 3, 'fr': 4, 'de': 5, 'ru': 6, 'ko': 7, 'zh_HK': 8,
    'nl': 9, 'it': 10, 'es': 11, 'pt': 12, 'ar': 13, 'tr': 14, 'ug': 15, 'fa': 16,
    'mn': 17, 'id': 18, 'ms': 19, 'th': 20, 'vi': 21, 'lo': 22, 'hi': 23, 'bn': 24,
    'km': 25, 'ne': 26, 'uk': 27, 'da': 28, 'nb': 29, 'fi': 30, 'el': 31, 'pl': 32,
    'ro': 33, 'bg': 34, 'cs': 35, 'sk': 36, 'hu': 37, 'he': 39, 'yi': 40, 'sv': 41,
    'hr': 42, 'sq': 43, 'my': 44, 'zh_TW': 45, 'tl': 48, 'kk': 49, 'so': 52, 'sr': 53,
    'uz': 54, 'sl': 55,
}
PIECE = 300


def load(path):
    rows = collections.defaultdict(list)
    weights = {}
    for e in json.load(open(path, encoding='utf-8')):
        lang = e.get('lang_id', 0)
        weights[lang] = e.get('weight', 0)
        for cp in range(max(e.get('start', 0), 0), min(e.get('end', 0), 65535) + 1):
            if lang not in rows[cp]:
                rows[cp].append(lang)
    return rows, weights


def detect(rows, weights, text):
    counts = collections.Counter()
    for ch in text:
        for unit in ch.encode('utf-16-le').decode('utf-16-le', 'surrogatepass') if ord(ch) <= 0xFFFF else []:
            counts.update(rows.get(ord(unit), ()))
    if not counts:
        return 0
    return min(counts, key=lambda l: (-counts[l], weights.get(l, 0), l))


def catalogue_text(locale):
    parts = []
    for mo in sorted(glob.glob('/usr/share/locale/%s/LC_MESSAGES/*.mo' % locale)):
        try:
            with open(mo, 'rb') as f:
                catalog = gettext.GNUTranslations(f)._catalog
        except Exception:
            continue
        for key, value in catalog.items():
            if key and isinstance(value, str):
                parts.append(value)
    return '\n'.join(parts)


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), '..', 'data', 'lang_info.cfg')
    rows, weights = load(path)
    for locale, lang in LOCALES.items():
        text = catalogue_text(locale)
        if len(text) < PIECE:
            continue
        pieces = [text[i:i + PIECE] for i in range(0, min(len(text), 300 * PIECE), PIECE)]
        answers = collections.Counter(detect(rows, weights, p) for p in pieces)
        right = answers[lang] / len(pieces)
        wrong = [(l, n) for l, n in answers.most_common() if l != lang][:2]
        whole = detect(rows, weights, text[:200000])
        print('%-6s %2d  %5.1f%% of %4d pieces  whole: %2d  wrong: %s' %
              (locale, lang, 100 * right, len(pieces), whole, wrong))


if __name__ == '__main__':
    main()
