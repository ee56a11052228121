#!/usr/bin/env python3
"""Writes vexilo/data/lang_info.cfg, the language data shipped with Vexilo.

Usage: gen_lang_info.py > ../data/lang_info.cfg

Detection counts, for each language, the characters of a text that the data
assigns to it, and on equal counts prefers the lower weight. So each
language gets the letters it uses: those of its script it uses natively
plus its own, and a tie goes to the language a text fits best.

Han is split with the character sets of national encodings (Python's own
codecs): characters of Big5 (its frequent level) but not GB2312 count as
Traditional only, characters of GB2312 but not Big5 as Simplified only, and
JIS X 0208 kanji outside both as Japanese only. Japanese also has kana, so a
Japanese text outweighs Chinese. Traditional Chinese (8) and Taiwan (45)
cannot be told apart by their characters; 8 wins the tie.

Check the result on real texts with check_lang_info.py.
"""
import json
import sys

# Latin-script languages: the letters of a-z each one hardly uses (leaving
# them out makes a text that uses them count against the language: an
# English text with a few accented names stays English for its w, y and k,
# a French text is not Italian for its j, x and y nor Danish for its q), then
# its own letters (given in lower case; the upper case is added). Letters
# that loanwords and names bring in often stay in (b, c, f for Finnish, y
# for Slovenian and Croatian).
LATIN_LANGS = {
    2: ('', ''),                        # English
    18: ('qvxz', ''),                   # Indonesian
    19: ('qvxz', ''),                   # Malay
    48: ('cfjqvxz', ''),                # Tagalog
    52: ('pvz', ''),                    # Somali
    50: ('', ''),                       # Hmong (RPA)
    38: ('jkw', 'āēīōūȳ'),              # Latin
    55: ('qwx', 'čšž'),                # Slovenian
    43: ('w', 'çë'),                    # Albanian
    42: ('qwx', 'čćđšž'),              # Croatian
    30: ('qwxz', 'äöšž'),            # Finnish
    28: ('qwxz', 'æøåé'),               # Danish
    29: ('qwxz', 'æøåéèêóòô'),          # Norwegian
    4: ('kw', 'àâæçéèêëîïôœùûüÿ'),      # French
    5: ('qy', 'äöüß'),                  # German
    11: ('kw', 'áéíñóúü'),              # Spanish
    10: ('jkwxy', 'àèéìíîòóùú'),        # Italian
    12: ('kwy', 'áâãàçéêíóôõú'),        # Portuguese
    9: ('qxy', 'éèëïöüĳ'),              # Dutch
    41: ('qwz', 'åäöé'),                # Swedish
    14: ('qwx', 'çğıöşüâîû'),           # Turkish
    33: ('kqwy', 'ăâîșțşţ'),            # Romanian
    32: ('qvx', 'ąćęłńóśźż'),           # Polish
    37: ('qwx', 'áéíóöőúüű'),           # Hungarian
    35: ('qwx', 'áčďéěíňóřšťúůýž'),     # Czech
    36: ('qwx', 'áäčďéíĺľňóôŕšťúýž'),   # Slovak
    21: ('fjwz', 'àáâãèéêìíòóôõùúýăđĩũơư'),  # Vietnamese
    54: ('cw', ''),                     # Uzbek (Latin, with its modifier letters)
}
LATIN_EXTRA_RANGES = {
    5: [(0x1E9E, 0x1E9E)],               # capital sharp s
    11: [(0xA1, 0xA1), (0xBF, 0xBF)],    # inverted marks
    14: [(0x130, 0x130)],                # dotted capital I
    48: [(0x1700, 0x171F)],              # Baybayin
    21: [(0x1EA0, 0x1EF9)],              # the precomposed tone letters
    54: [(0x2BB, 0x2BC)],                # the modifier letters of oʻ, gʻ and ʼ
}

# Weights: the lower weight wins a tie. English is the usual answer for a
# Latin text; among the others a language whose letters a text fits better
# by what it lacks comes first (Slovak before Czech, which nearly always
# shows ě, ř or ů; Slovenian before Croatian, a subset of it; Danish before
# Norwegian; Finnish before Swedish, which nearly always shows å; Italian
# before French, which nearly always shows j, x or y).
LATIN_WEIGHTS = {
    2: 10, 18: 11, 19: 12, 48: 13, 52: 14, 50: 15, 38: 16, 55: 17, 43: 18, 42: 19,
    30: 20, 28: 21, 10: 22, 4: 23, 5: 24, 11: 25, 12: 26, 9: 27, 41: 28, 29: 29,
    14: 30, 33: 31, 32: 32, 37: 33, 36: 34, 35: 35, 21: 38, 54: 37,
}

LATIN_LOWER = 'abcdefghijklmnopqrstuvwxyz'
GREEK = [(0x370, 0x3FF), (0x1F00, 0x1FFF)]
BASIC_CYRILLIC = ''.join(chr(c) for c in range(0x430, 0x450))  # а-я


def cyrillic(drop='', add=''):
    return ''.join(ch for ch in BASIC_CYRILLIC if ch not in drop) + add


ARABIC_PUNCT = '\u060C\u061B\u061F'
ARABIC_HARAKAT = [(0x64B, 0x65F)]

# lang_id: (weight, ranges, letters). Ranges are inclusive code point pairs;
# letters are listed in lower case and get their upper case.
LANGS = {}
for lang, (missing, own) in LATIN_LANGS.items():
    letters = ''.join(ch for ch in LATIN_LOWER if ch not in missing) + own
    LANGS[lang] = (LATIN_WEIGHTS[lang], LATIN_EXTRA_RANGES.get(lang, []), letters)

LANGS.update({
    # Cyrillic script. Bulgarian lacks ы and э, which a Russian text of any
    # length shows, so it wins a tie; the others have letters of their own.
    34: (10, [], cyrillic('ыэ', 'ѝ')),                      # Bulgarian
    6: (11, [], cyrillic('', 'ё')),                         # Russian
    27: (12, [], cyrillic('ъыэ', 'іїєґ')),                  # Ukrainian
    17: (13, [(0x1800, 0x18AF)], cyrillic('', 'ёөү')),      # Mongolian (+ its script)
    49: (14, [], cyrillic('', 'ёәғқңөұүһі')),               # Kazakh
    53: (15, [], 'абвгдђежзијклљмнњопрстћуфхцчџш'),         # Serbian
    # Other alphabets and abugidas
    31: (10, GREEK, ''),                                    # Greek
    39: (10, [(0x591, 0x5C7), (0x5D0, 0x5EA), (0x5F3, 0x5F4)], ''),  # Hebrew
    40: (11, [(0x5D0, 0x5EA), (0x5F0, 0x5F4), (0xFB1D, 0xFB4F)],
         '\u05B4\u05B7\u05B8\u05BC\u05BF'),                # Yiddish
    13: (10, [(0x621, 0x63A), (0x640, 0x64A), (0x660, 0x671),
              (0xFB50, 0xFDFF), (0xFE70, 0xFEFC)] + ARABIC_HARAKAT,
         ARABIC_PUNCT),                                     # Arabic
    16: (11, [(0x621, 0x628), (0x62A, 0x63A), (0x6F0, 0x6F9)] + ARABIC_HARAKAT,
         ARABIC_PUNCT + '\u0640\u0641\u0642\u0644\u0645\u0646\u0647\u0648'
         '\u067E\u0686\u0698\u06AF\u06A9\u06CC\u200C'),  # Persian
    15: (12, [],
         ARABIC_PUNCT + '\u0626\u0627\u0628\u067E\u062A\u062C\u0686\u062E'
         '\u062F\u0631\u0632\u0698\u0633\u0634\u063A\u0641\u0642\u0643'
         '\u06AF\u06AD\u0644\u0645\u0646\u06BE\u0648\u06C7\u06C6\u06C8'
         '\u06CB\u06D0\u0649\u064A\u06D5'),                  # Uyghur
    23: (10, [(0x900, 0x97F), (0xA8E0, 0xA8FF), (0x1CD0, 0x1CFF)], ''),  # Hindi
    26: (11, [(0x900, 0x97F)], ''),                         # Nepali
    24: (10, [(0x980, 0x9FF)], ''),                         # Bengali
    20: (10, [(0xE00, 0xE7F)], ''),                         # Thai
    22: (10, [(0xE80, 0xEFF)], ''),                         # Lao
    25: (10, [(0x1780, 0x17FF), (0x19E0, 0x19FF)], ''),     # Khmer
    44: (10, [(0x1000, 0x109F), (0xA9E0, 0xA9FF), (0xAA60, 0xAA7F)], ''),  # Myanmar
    7: (10, [(0x1100, 0x11FF), (0x3130, 0x318F), (0xA960, 0xA97F),
             (0xAC00, 0xD7A3), (0xD7B0, 0xD7FF)], ''),      # Korean
})

HAN = list(range(0x3400, 0x4DC0)) + list(range(0x4E00, 0xA000)) + list(range(0xF900, 0xFB00))
KANA = [(0x3040, 0x309F), (0x30A0, 0x30FF), (0x31F0, 0x31FF), (0x3005, 0x3005),
        (0xFF66, 0xFF9F)]
HAN_WEIGHTS = {1: 10, 8: 20, 45: 30, 3: 40}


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
    jis = encodable('shift_jis')
    han = set(HAN)
    simp_only = gb - big5
    trad_only = big5_common - gb
    ja_only = jis - gb - big5
    traditional = han - simp_only - ja_only
    return {
        1: han - trad_only - ja_only,
        8: traditional,
        45: traditional,
        3: han - (simp_only - jis) - (trad_only - jis),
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
