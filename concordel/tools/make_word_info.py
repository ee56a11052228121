#!/usr/bin/env python3
"""Writes concordel/data/word_info.cfg, the shipped sentence-boundary rules.

Run from the repository root:  python3 concordel/tools/make_word_info.py
Edit the tables here, not the generated file. The format is described in
docs/word_info_format.md.

How a rear pattern sees the text: the excerpt runs from the last character
of the previous token, over the spaces, through the chunk that ends with the
judged symbol, over the spaces after it, to the first character after them
(or to the end of the text). Patterns therefore end with NEXT, which admits
that tail, and are searched anywhere in the excerpt.
"""
import json
import pathlib

# End of the excerpt: `$` alone would also match before an inner line feed.
END = r"(?![\s\S])"
SPACE = "[\\s\u00a0\u202f\u3000]"
# Closing marks that may stand between the symbol and the spaces.
CLOSERS = "[\"'\u2019\u201d\u00bb\u203a)\\]}]*"
LOWER = "[a-z\u00df-\u00f6\u00f8-\u00ff\u0101-\u017f\u03ac-\u03ce\u0430-\u045f]"
UPPER = "[A-Z\u00c0-\u00d6\u00d8-\u00de\u0391-\u03a9\u0410-\u042f\u0401]"
LETTER = "[A-Za-z\u00c0-\u024f\u0370-\u03ff\u0400-\u04ff]"
# The judged symbol, then whatever the excerpt holds after it.
NEXT = SPACE + "*\\S?" + END


def before(abbrevs):
    """Abbreviations that end right at the judged full stop.

    One written with a space ("z. B") spans two chunks: its first chunk is
    judged with the start of the second in view, its second with the full
    stop of the first at the start of the excerpt.
    """
    plain = [a for a in abbrevs if ". " not in a]
    alternatives = "|".join(a.replace(".", "\\.") for a in plain)
    patterns = ["(?<!" + LETTER[:-1] + "])(?:" + alternatives + ")\\." + CLOSERS + NEXT]
    for spaced in (a for a in abbrevs if ". " in a):
        head, tail = spaced.split(". ", 1)
        patterns.append("(?<!" + LETTER[:-1] + "])" + head.replace(".", "\\.") + "\\." +
                        SPACE + "*" + tail[0] + END)
        patterns.append("^\\." + SPACE + "+" + tail.replace(".", "\\.") + "\\." + CLOSERS + NEXT)
    return patterns


# Full stops that are not sentence ends, whatever the language:
GENERIC_DOT = [
    # the next word starts in lower case (after closing marks and spaces)
    "\\." + CLOSERS + SPACE + "+" + LOWER + END,
    # an ellipsis or full stop followed by a comma, colon or the like
    "\\." + CLOSERS + SPACE + "*[,;:]" + END,
    # initials: J. R. R. Tolkien, А. С. Пушкин, U.S. Congress
    "(?<!" + LETTER[:-1] + "])" + UPPER + "\\." + SPACE + "+" + UPPER + END,
    # numbered items at the start of a line: "1. Introduction"
    "^[ \\t]*\\d{1,3}(?:\\.\\d{1,3})*\\." + SPACE + "+\\S" + END,
]

# A number in dotted form at the start of a line or an ordinal "3. Oktober".
ORDINAL_DOT = ["(?<![\\d.])\\d{1,2}\\." + SPACE + "+[\\w\u00c0-\u024f\u0400-\u04ff]" + END]

# Abbreviations that are never sentence ends (followed by anything).
ABBREVIATIONS = {
    "en": ["Mr", "Mrs", "Ms", "Dr", "Prof", "St", "Mt", "Gen", "Col", "Capt", "Lt",
           "Sgt", "Rev", "Hon", "Gov", "Sen", "Rep", "vs", "e.g", "i.e", "cf", "viz",
           "approx", "Jr", "Sr"],
    "de": ["z.B", "z. B", "d.h", "d. h", "u.a", "bzw", "vgl", "ca",
           "evtl", "ggf", "inkl", "sog", "Dr", "Prof", "Hr", "Fr", "St", "Mio", "Mrd",
           "Jh", "Jhd", "bspw", "z.T", "u.U", "o.ä", "Str", "Anm"],
    "fr": ["M", "MM", "Mme", "Mlle", "Dr", "Pr", "p. ex", "p.ex", "cf", "env",
           "av", "apr", "J.-C", "éd", "coll", "St", "Ste"],
    "ru": ["т.е", "т. е", "т.к", "т. к", "т.н", "т.ч", "и.о", "см", "ср", "стр", "рис",
           "им", "ул", "пр", "проф", "акад", "доц", "г-н", "г-жа", "тыс", "млн", "млрд",
           "руб", "коп"],
    "es": ["Sr", "Sra", "Srta", "Dr", "Dra", "Ud", "Uds", "p. ej", "p.ej", "pág", "núm",
           "Av", "Avda", "aprox"],
    "it": ["Sig", "Sigg", "Sig.ra", "dott", "Dott", "prof", "Prof", "ecc", "pag",
           "ca", "Avv", "Ing"],
    "pt": ["Sr", "Sra", "Dr", "Dra", "p. ex", "pág", "núm", "Av", "aprox"],
    "nl": ["bijv", "o.a", "d.w.z", "m.a.w", "blz", "nr", "dhr", "mevr", "ca", "zgn"],
    "pl": ["np", "tzn", "tj", "itd", "itp", "ok", "prof", "dr", "inż", "ul", "nr", "wg",
           "godz", "str", "ds"],
    "cs": ["např", "tj", "tzv", "atd", "apod", "č", "str", "prof", "Ing", "Mgr", "mj"],
    "sv": ["t.ex", "bl.a", "d.v.s", "dvs", "m.m", "s.k", "ca", "nr", "osv"],
    "da": ["f.eks", "bl.a", "dvs", "ca", "nr", "osv", "mht"],
    "fi": ["esim", "ns", "mm", "ym", "jne", "ks"],
    "hu": ["pl", "stb", "ill", "kb", "ún", "sz", "dr"],
    "tr": ["vb", "vs", "örn", "Dr", "Prof", "Doç", "No"],
    "el": ["π.χ", "κ.λπ", "δηλ", "κ", "κα", "βλ", "σελ"],
    "id": ["dll", "dsb", "yth", "Bpk", "Sdr", "No"],
    "ro": ["dl", "dna", "dr", "nr", "pag", "etc"],
}

# Abbreviations that are no sentence end before a number: "Fig. 3", "S. 12".
NUMBERED = {
    "en": ["No", "Nos", "Fig", "Figs", "Vol", "pp", "p", "Ch", "Sec", "Eq", "Art",
           "Jan", "Feb", "Mar", "Apr", "Jun", "Jul", "Aug", "Sep", "Sept", "Oct",
           "Nov", "Dec"],
    "de": ["Nr", "S", "Abb", "Bd", "Kap", "Tel", "Art", "Abs"],
    "fr": ["n", "p", "chap", "vol", "art", "fig", "t"],
    "ru": ["стр", "рис", "табл", "гл", "п", "ст", "с", "т", "№"],
}

# Stop characters of every script; each has a rule in the generic element.
LATIN_STOPS = [".", "!", "?", ";"]
OTHER_STOPS = [
    "\u3002", "\uff01", "\uff1f", "\uff1b", "\uff0e", "\uff61",  # CJK full-width, halfwidth
    "\u0964", "\u0965",            # Devanagari danda and double danda (also Bengali)
    "\u061f", "\u06d4", "\u061b",  # Arabic question mark, full stop, semicolon
    "\u037e", "\u0387",            # Greek question mark and ano teleia
    "\u0589",                      # Armenian full stop
    "\u1362", "\u1367", "\u1368",  # Ethiopic full stop, question mark, paragraph
    "\u104b",                      # Myanmar section (full stop)
    "\u17d4", "\u17d5",            # Khmer khan and bariyoosan
    "\u0e5a", "\u0e5b",            # Thai angkhankhu and khomut
    "\u1803",                      # Mongolian full stop
    "\u203c", "\u2047", "\u2048", "\u2049",  # double marks
]

# "!" and "?" that run on in lower case: "Stop!" he said.
RUN_ON = "[!?]" + CLOSERS + SPACE + "+" + LOWER + END
# The ellipsis character "…" is no stop character in any language: it ends
# lists ("a, b, …)") and pauses far more often than sentences, and a stop
# character followed by a closer and a full stop ("…).") would give the
# full stop a sentence of its own.


def rear(patterns):
    return [{"rear_include": True, "reg_exp": p} for p in patterns]


def rule(symbol, stop, patterns=()):
    return {"symbol": symbol, "stop_char": stop, "symbol_rule": rear(patterns)}


def one_of(patterns):
    """One pattern for several: a single search costs less than one each.

    The patterns that start with the "no letter before" look-behind share
    one: (?<!L)(?:a|b) matches where (?<!L)a|(?<!L)b does, and the search
    tests the look-behind once a position instead of once a pattern.
    """
    behind = "(?<!" + LETTER[:-1] + "])"
    shared = [p[len(behind):] for p in patterns if p.startswith(behind)]
    parts = []
    for p in patterns:
        if not p.startswith(behind):
            parts.append("(?:" + p + ")")
        elif len(shared) == 1:
            parts.append("(?:" + p + ")")
        elif shared:
            parts.append(behind + "(?:" + "|".join("(?:" + r + ")" for r in shared) + ")")
            shared = []
    return "|".join(parts)


def dot_patterns(lang=None, ordinals=False):
    patterns = []
    if lang:
        patterns += before(ABBREVIATIONS[lang])
    if lang in NUMBERED:
        numbered = before(NUMBERED[lang])[0]
        patterns.append(numbered[: -len(CLOSERS + NEXT)] + SPACE + "*\\d" + END)
    if ordinals:
        patterns += ORDINAL_DOT
    return [one_of(patterns + GENERIC_DOT)]


def full_rules(lang="en", ordinals=False):
    """Every stop character, with the full stop's patterns for lang.

    English titles and references (Mr., Dr., Fig. 3) turn up in texts of
    every language, so the generic and Chinese elements know them too.
    """
    rules = [
        rule(".", True, dot_patterns(lang, ordinals)),
        rule("!", True, [RUN_ON]),
        rule("?", True, [RUN_ON]),
        rule(";", True),
    ]
    rules += [rule(s, True) for s in OTHER_STOPS]
    return rules


def element(lang_id, name, rules, parent=None):
    e = {"lang_id": lang_id, "lang_name": name}
    if parent is not None:
        e["parent_lang_id"] = parent
    e["symbol_rule_list"] = rules
    return e


# Languages whose own abbreviations extend the full stop's rule; the rest
# inherit the generic element's rules symbol by symbol.
ORDINAL_LANGS = {"de", "da", "no", "fi", "hu", "cs", "sk", "pl", "hr", "sl", "sr", "tr"}

LANGUAGES = [  # id, name, abbreviation set, parent
    (1, "Chinese(PRC)", None, 0), (2, "English", "en", 0), (3, "Japanese", None, 0),
    (4, "French", "fr", 0), (5, "German", "de", 0), (6, "Russian", "ru", 0),
    (7, "Korean", None, 0), (8, "Chinese(Trad.)", None, 1), (9, "Dutch", "nl", 0),
    (10, "Italian", "it", 0), (11, "Spanish", "es", 0), (12, "Portuguese", "pt", 0),
    (13, "Arabic", None, 0), (14, "Turkish", "tr", 0), (15, "Uyghur", None, 0),
    (16, "Persian", None, 0), (17, "Mongolian", None, 0), (18, "Indonesian", "id", 0),
    (19, "Malay", "id", 0), (20, "Thai", None, 0), (21, "Vietnamese", None, 0),
    (22, "Laotian", None, 0), (23, "Indian", None, 0), (24, "Bengali", None, 0),
    (25, "Cambodian", None, 0), (26, "Nepali", None, 0), (27, "Ukrainian", None, 6),
    (28, "Danish", "da", 0), (29, "Norwegian", "da", 0), (30, "Finnish", "fi", 0),
    (31, "Greek", "el", 0), (32, "Polish", "pl", 0), (33, "Romanian", "ro", 0),
    (34, "Bulgarian", None, 6), (35, "Czech", "cs", 0), (36, "Slovak", "cs", 0),
    (37, "Hungarian", "hu", 0), (38, "Latin", None, 0), (39, "Hebrew", None, 0),
    (40, "Yiddish", None, 0), (41, "Swedish", "sv", 0), (42, "Croatian", None, 0),
    (43, "Albanian", None, 0), (44, "Myanmese", None, 0), (45, "Chinese(TW)", None, 1),
    (48, "Tagalog", None, 0), (49, "Kazakh", None, 6), (50, "Hmong", None, 0),
    (52, "Somali", None, 0), (53, "Serbian", None, 0), (54, "Uzbek", None, 0),
    (55, "Slovenian", None, 0),
]
ISO = {1: "zh", 2: "en", 3: "ja", 4: "fr", 5: "de", 6: "ru", 8: "zh", 9: "nl", 10: "it",
       11: "es", 12: "pt", 14: "tr", 18: "id", 19: "ms", 27: "uk", 28: "da", 29: "no",
       30: "fi", 31: "el", 32: "pl", 33: "ro", 34: "bg", 35: "cs", 36: "sk", 37: "hu",
       41: "sv", 42: "hr", 45: "zh", 49: "kk", 53: "sr", 55: "sl"}


def build():
    # Parents stand before their children: the reader walks the file from
    # its end and loads a parent only when it meets it after the child.
    elements = [element(0, "Generic", full_rules())]
    parents = {pid for (_, _, _, pid) in LANGUAGES}
    ordered = sorted(LANGUAGES, key=lambda l: (l[0] not in parents, l[0]))
    for lang_id, name, abbrevs, parent in ordered:
        ordinals = ISO.get(lang_id) in ORDINAL_LANGS
        if lang_id == 1:
            # The parent of both traditional Chinese ids: complete in itself,
            # since a child's rules fall back one level only.
            rules = full_rules()
        elif lang_id == 2:
            rules = [rule(".", True, dot_patterns("en"))]
        elif lang_id == 6:
            rules = full_rules("ru")
        elif abbrevs or ordinals:
            rules = [rule(".", True, dot_patterns(abbrevs, ordinals))]
        else:
            rules = []  # everything from the parent
        elements.append(element(lang_id, name, rules, parent))
    return elements


def dump(elements):
    """One rule a line: readable, and small enough to parse on every call."""
    def compact(value):
        return json.dumps(value, ensure_ascii=False, separators=(",", ":"))

    lines = []
    for e in elements:
        head = {k: v for k, v in e.items() if k != "symbol_rule_list"}
        rules = ",\n  ".join(compact(r) for r in e["symbol_rule_list"])
        body = "[\n  " + rules + "]" if rules else "[]"
        lines.append(compact(head)[:-1] + ',"symbol_rule_list":' + body + "}")
    return "[\n" + ",\n".join(lines) + "\n]\n"


def main():
    root = pathlib.Path(__file__).resolve().parents[1]
    text = dump(build())
    json.loads(text)  # stays valid JSON
    (root / "data" / "word_info.cfg").write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
