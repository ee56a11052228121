#!/usr/bin/env python3
"""Writes vexilo/data/lang_info.cfg, the language data shipped with Vexilo.

Usage: gen_lang_info.py > ../data/lang_info.cfg

Detection counts, for each language, the characters of a text that the data
assigns to it, and on equal counts prefers the lower weight. So each
language gets the letters of its script plus the letters of its own, and
within a script the usual language of that script has the lowest weight (a
plain Latin text is English, a plain Cyrillic text Russian, a Han text
Simplified Chinese); among the others a language whose letters are a subset
of another's weighs less, so it can still win.

Han is split with the character sets of national encodings (Python's own
codecs): characters of Big5 but not GB2312 count as Traditional only,
characters of GB2312 but not Big5 as Simplified only, HKSCS additions as Hong
Kong only, and JIS X 0208 kanji outside both Chinese sets as Japanese only.
Japanese also has kana, so a Japanese text always outweighs Chinese.
"""
import json
import sys

# lang_id: (weight, ranges, extra letters). Ranges are inclusive code point
# pairs; extra letters are listed in lower case and get their upper case.
LATIN = [(0x41, 0x5A), (0x61, 0x7A)]
CYRILLIC = [(0x410, 0x44F)]
GREEK = [(0x370, 0x3FF), (0x1F00, 0x1FFF)]


def cyr_without(letters):
    """Basic Cyrillic А-я without the given lower-case letters."""
    drop = set()
    for ch in letters:
        drop.add(ord(ch))
        drop.add(ord(ch.upper()))
    return ''.join(chr(c) for c in range(0x410, 0x450) if c not in drop)


ARABIC_PUNCT = '\u060C\u061B\u061F'
ARABIC_HARAKAT = [(0x64B, 0x65F)]

LANGS = {
    # Latin script
    2: (10, LATIN, ''),                                   # English
    18: (11, LATIN, ''),                                  # Indonesian
    19: (12, LATIN, ''),                                  # Malay
    48: (13, LATIN + [(0x1700, 0x171F)], ''),             # Tagalog (+ Baybayin)
    52: (14, LATIN, ''),                                  # Somali
    50: (15, LATIN, ''),                                  # Hmong (RPA)
    38: (16, LATIN, 'āēīōūȳ'),                            # Latin
    55: (17, LATIN, 'čšž'),                               # Slovenian
    43: (18, LATIN, 'çë'),                                # Albanian
    42: (19, LATIN, 'čćđšž'),                             # Croatian
    30: (20, LATIN, 'äöšž'),                              # Finnish
    28: (21, LATIN, 'æøåé'),                              # Danish
    4: (22, LATIN, 'àâæçéèêëîïôœùûüÿ'),                   # French
    5: (23, LATIN + [(0x1E9E, 0x1E9E)], 'äöüß'),          # German
    11: (24, LATIN + [(0xA1, 0xA1), (0xBF, 0xBF)], 'áéíñóúü'),  # Spanish
    10: (25, LATIN, 'àèéìíîòóùú'),                        # Italian
    12: (26, LATIN, 'áâãàçéêíóôõú'),                      # Portuguese
    9: (27, LATIN, 'éèëïöüĳ'),                            # Dutch
    41: (28, LATIN, 'åäöé'),                              # Swedish
    29: (29, LATIN, 'æøåéèêóòô'),                         # Norwegian
    14: (30, LATIN + [(0x130, 0x130)], 'çğıöşüâîû'),      # Turkish
    33: (31, LATIN, 'ăâîșțşţ'),                           # Romanian
    32: (32, LATIN, 'ąćęłńóśźż'),                         # Polish
    37: (33, LATIN, 'áéíóöőúüű'),                         # Hungarian
    35: (34, LATIN, 'áčďéěíňóřšťúůýž'),                   # Czech
    36: (35, LATIN, 'áäčďéíĺľňóôŕšťúýž'),                 # Slovak
    21: (38, LATIN + [(0x1EA0, 0x1EF9)], 'àáâãèéêìíòóôõùúýăđĩũơư'),  # Vietnamese
    # Cyrillic script (Serbian and Uzbek also Latin)
    6: (10, CYRILLIC, 'ё'),                               # Russian
    34: (11, [], cyr_without('ыэ').lower() + 'ѝ'),        # Bulgarian
    27: (12, [], cyr_without('ъыэ').lower() + 'іїєґ'),    # Ukrainian
    17: (13, CYRILLIC + [(0x1800, 0x18AF)], 'ёөү'),       # Mongolian (+ script)
    49: (14, CYRILLIC, 'ёәғқңөұүһі'),                     # Kazakh
    53: (36, LATIN, 'čćđšž' + 'абвгдђежзијклљмнњопрстћуфхцчџш'),  # Serbian
    54: (37, LATIN + CYRILLIC + [(0x2BB, 0x2BC)], 'ёўқғҳ'),  # Uzbek
    # Other alphabets and abugidas
    31: (10, GREEK, ''),                                  # Greek
    39: (10, [(0x591, 0x5C7), (0x5D0, 0x5EA), (0x5F3, 0x5F4)], ''),  # Hebrew
    40: (11, [(0x5D0, 0x5EA), (0x5F0, 0x5F4), (0xFB1D, 0xFB4F)],
         '\u05B4\u05B7\u05B8\u05BC\u05BF'),               # Yiddish
    13: (10, [(0x621, 0x63A), (0x640, 0x64A), (0x660, 0x671),
              (0xFB50, 0xFDFF), (0xFE70, 0xFEFC)] + ARABIC_HARAKAT,
         ARABIC_PUNCT),                                   # Arabic
    16: (11, [(0x621, 0x628), (0x62A, 0x63A), (0x6F0, 0x6F9)] + ARABIC_HARAKAT,
         ARABIC_PUNCT + '\u0640\u0641\u0642\u0644\u0645\u0646\u0647\u0648'
         '\u067E\u0686\u0698\u06AF\u06A9\u06CC\u200C'),    # Persian
    15: (12, [],
         ARABIC_PUNCT + '\u0626\u0627\u0628\u067E\u062A\u062C\u0686\u062E'
         '\u062F\u0631\u0632\u0698\u0633\u0634\u063A\u0641\u0642\u0643'
         '\u06AF\u06AD\u0644\u0645\u0646\u06BE\u0648\u06C7\u06C6\u06C8'
         '\u06CB\u06D0\u0649\u064A\u06D5'),               # Uyghur
    23: (10, [(0x900, 0x97F), (0xA8E0, 0xA8FF), (0x1CD0, 0x1CFF)], ''),  # Hindi
    26: (11, [(0x900, 0x97F)], ''),                       # Nepali
    24: (10, [(0x980, 0x9FF)], ''),                       # Bengali
    20: (10, [(0xE00, 0xE7F)], ''),                       # Thai
    22: (10, [(0xE80, 0xEFF)], ''),                       # Lao
    25: (10, [(0x1780, 0x17FF), (0x19E0, 0x19FF)], ''),   # Khmer
    44: (10, [(0x1000, 0x109F), (0xA9E0, 0xA9FF), (0xAA60, 0xAA7F)], ''),  # Myanmar
    7: (10, [(0x1100, 0x11FF), (0x3130, 0x318F), (0xA960, 0xA97F),
             (0xAC00, 0xD7A3), (0xD7B0, 0xD7FF)], ''),    # Korean
}

HAN = list(range(0x3400, 0x4DC0)) + list(range(0x4E00, 0xA000)) + list(range(0xF900, 0xFB00))
KANA = [(0x3040, 0x309F), (0x30A0, 0x30FF), (0x31F0, 0x31FF), (0x3005, 0x3005),
        (0xFF66, 0xFF9F)]
HAN_WEIGHTS = {1: 10, 45: 20, 8: 30, 3: 40}


def encodable(codec, accept=None):
    out = set()
    for cp in HAN:
        try:
            b = chr(cp).encode(codec)
        except UnicodeEncodeError:
            continue
        if accept is None or accept(b):
            out.add(cp)
    return out


def han_sets():
    gb = encodable('gb2312')
    big5 = encodable('big5')
    # Big5 level 1: the frequent characters; the rare ones of level 2 would
    # only lengthen the file.
    big5_common = encodable('big5', lambda b: len(b) == 2 and 0xA440 <= (b[0] << 8 | b[1]) <= 0xC67E)
    hkscs = encodable('big5hkscs')
    jis = encodable('shift_jis')
    han = set(HAN)
    simp_only = gb - big5
    trad_only = big5_common - gb
    hk_only = hkscs - big5 - gb
    ja_only = jis - gb - big5
    return {
        1: han - trad_only - hk_only - ja_only,
        45: han - simp_only - hk_only - ja_only,
        8: han - simp_only - ja_only,
        3: han - (simp_only - jis) - (trad_only - jis) - hk_only,
    }


def runs(points):
    points = sorted(points)
    out = []
    for cp in points:
        if out and cp == out[-1][1] + 1:
            out[-1][1] = cp
        else:
            out.append([cp, cp])
    return out


def letter_points(letters):
    points = set()
    for ch in letters:
        points.add(ord(ch))
        up = ch.upper()
        if len(up) == 1:
            points.add(ord(up))
    return points


def main():
    entries = []

    def add(lang, weight, first, last, letter=None):
        e = {'lang_id': lang, 'weight': weight}
        if letter is not None:
            e['letter'] = letter
        e['start'] = first
        e['end'] = last
        entries.append(e)

    for lang, (weight, ranges, letters) in LANGS.items():
        for first, last in ranges:
            add(lang, weight, first, last, chr(first) + '-' + chr(last))
        covered = set()
        for first, last in ranges:
            covered.update(range(first, last + 1))
        for cp in sorted(letter_points(letters) - covered):
            add(lang, weight, cp, cp, chr(cp))

    for lang, points in han_sets().items():
        weight = HAN_WEIGHTS[lang]
        if lang == 3:
            for first, last in KANA:
                add(lang, weight, first, last, chr(first) + '-' + chr(last))
        for first, last in runs(points):
            add(lang, weight, first, last)

    out = sys.stdout
    out.write('[\n')
    for i, e in enumerate(entries):
        out.write(json.dumps(e, ensure_ascii=False, separators=(',', ':')))
        out.write(',\n' if i + 1 < len(entries) else '\n')
    out.write(']\n')


if __name__ == '__main__':
    main()
