#!/usr/bin/env python3
"""Writes concordel/data/word_info.cfg, the shipped sentence-boundary rules.

Run from the repository root:  python3 concordel/tools/make_word_info.py
Edit the tables here, not the generated file. The format is described in
docs/word_info_format.md.

How a rear pattern sees the text: the excerpt runs from the last character
of the previous token, over the spaces, through the chunk that ends with the
judged symbol, over the spaces after it, to the first character after them
(or to the end of the text). Patterns therefore end with NEXT, which admits
that tail, and are searched anywhere in the excerpt. Only one character of
the next word is in view: whether it is lower case, upper case or a digit
is all a rule can know of what follows.
"""
import json
import pathlib
import sys
import unicodedata

# End of the excerpt: `$` alone would also match before an inner line feed.
# Boost.Xpressive's `\Z` is the end of the text only (no final line feed
# allowed, unlike Perl's); shorter to read and compile than "(?![\s\S])".
END = r"\Z"
SPACE = "[\\s\u00a0\u202f\u3000]"
# Closing marks that may stand between the symbol and the spaces.
CLOSERS = "[\"'\u2019\u201d\u00bb\u203a)\\]}]*"


def char_class(test, blocks):
    """A character class of the code points of blocks that pass test, as
    ranges: the cased letters of Latin, Greek, Cyrillic and Armenian."""
    ranges = []
    for lo, hi in blocks:
        for cp in range(lo, hi + 1):
            if not test(chr(cp)):
                continue
            if ranges and ranges[-1][1] == cp - 1:
                ranges[-1][1] = cp
            else:
                ranges.append([cp, cp])

    def one(cp):
        return chr(cp)  # letters only: nothing to escape in a class

    parts = [one(a) if a == b else one(a) + ("" if b == a + 1 else "-") + one(b)
             for a, b in ranges]
    return "[" + "".join(parts) + "]"


# Lower-case letters that open words: Latin-1, Latin Extended-A (whole: one
# range compiles much faster than its alternating cases, and a capital of
# it opening a sentence after a full stop is rare where these generic rules
# serve; the languages that write them have their own lists), the Romanian
# and Vietnamese letters of Extended-B, Greek, Cyrillic (with the Ukrainian
# and Kazakh letters) and Armenian. Every pattern is compiled on each call.
LOWER = ("[a-z\u00df-\u00f6\u00f8-\u00ff\u0100-\u017f\u01a1\u01b0\u0219\u021b\u0390"
         "\u03ac-\u03ce\u0430-\u045f\u0491\u0493\u049b\u04a3\u04af\u04b1\u04bb\u04d9"
         "\u04e9\u0561-\u0587]")
# Letters of the scripts that write abbreviations with a full stop.
LETTER = "[A-Za-z\u00c0-\u024f\u0370-\u03ff\u0400-\u052f\u1e00-\u1eff]"
NO_LETTER_BEFORE = "(?<!" + LETTER + ")"
CAPITAL = "[A-Z\u00c0-\u00d6\u00d8-\u00de\u0400-\u042f\u0490]"
DOT = "[.]"
DIGIT = "[0-9]"
# The judged symbol, then whatever the excerpt holds after it.
NEXT = SPACE + "*[^\\s]?" + END


def escape(text):
    """Literal text; a special character as a one-character class ("[.]"),
    which Boost.Xpressive compiles faster than an escape ("\\.")."""
    out = []
    for c in text:
        if c in "[]^\\":
            out.append("\\" + c)
        else:
            out.append("[" + c + "]" if c in ".()*+?|${}" else c)
    return "".join(out)


def alternation(words):
    """One group for a set of words. A flat list compiles faster than one
    factored by common prefixes."""
    return "(?:" + "|".join(escape(w) for w in sorted(set(words))) + ")"


def abbreviation_patterns(keep, numbered, inner=(), endings=()):
    """Full stops after abbreviations that are no sentence end: the words of
    keep before anything, those of numbered before a number ("Nr. 5").

    A word written with spaces ("z. B.", "i. d. R.") spans several chunks:
    its first part is judged with the first letter of the second in view,
    each later part with the full stop of the one before at the start of the
    excerpt (the last character of the previous token).
    """
    plain, ahead, lasts = [], [], []
    for word in keep:
        parts = word.split(". ")
        if len(parts) == 1:
            plain.append(word)
            continue
        for k, part in enumerate(parts[:-1]):
            # Only a capital after the part needs a pattern: a lower-case
            # letter keeps the full stop anyway, and so does a single letter.
            following = parts[k + 1][0]
            if following.isupper() and len(part) > 1:
                ahead.append(escape(part) + DOT + SPACE + "*" + escape(following))
        lasts.append(parts[-1])
    for word in inner:
        parts = word.split(". ")
        for k, part in enumerate(parts[:-1]):
            ahead.append(escape(part) + DOT + SPACE + "*" + escape(parts[k + 1][0]))
    patterns = []
    if endings:
        patterns.append(alternation(endings) + DOT + SPACE + "*" + DIGIT + END)
    if plain:
        patterns.append(NO_LETTER_BEFORE + alternation(set(plain)) + DOT + CLOSERS + NEXT)
    if numbered:
        patterns.append(NO_LETTER_BEFORE + alternation(set(numbered)) + DOT + SPACE + "*" + DIGIT + END)
    if ahead:
        patterns.append(NO_LETTER_BEFORE + "(?:" + "|".join(sorted(set(ahead))) + ")" + END)
    if lasts:
        patterns.append("\\A" + DOT + SPACE + "+" + alternation(set(lasts)) + DOT + CLOSERS + NEXT)
    return patterns


# A list marker: a number, a letter or a Roman numeral with its full stop,
# perhaps followed by a closing bracket ("1.)", "a.)").
MARKER = "(?:[0-9][0-9]?|[A-Za-z]|[ivx]+|[IVX]+)[.][)]?" + SPACE + "+[^\\s]" + END
# What may stand before a marker at the start of a line: indentation and
# bullets ("• 9. Item", "- 1. Item").
INDENT = "[ \t\u2022\u2023\u25e6\u25aa\u2043\u2013\u2014*-]*"

# Full stops that are not sentence ends, whatever the language:
GENERIC_DOT = [
    # the next word starts in lower case (after closing marks and spaces), or
    # a comma, colon or the like follows (also after an ellipsis); or the
    # full stop ends an ellipsis in brackets, which marks words left out
    # ("the quote [...] Then")
    # (an escaped full stop: tested at every position, a literal is faster
    # than a class; the look-behinds run only where it matched)
    "\\.(?:" + CLOSERS + "(?:" + SPACE + "+" + LOWER + "|" + SPACE + "*[,;:])|(?<=[\\[(][.][.][.])[\\])]"
    + NEXT[:-len(END)] + ")" + END,
    # initials and one-letter abbreviations: J. R. R. Tolkien, А. С. Пушкин,
    # z. B., г. Москва; a two-letter initialism: U.S. Senate. Not three
    # letters (U.S.A.), not a lower-case pair ("и т.д. Его"), and not after
    # a number ("1990 г. Затем": a year).
    # (the full stop tested before the look-behinds: most positions fail there)
    NO_LETTER_BEFORE + LETTER + DOT + "(?<![.]" + LETTER + DOT + ")(?<![0-9IVX]" + SPACE + LETTER + DOT
    + ")(?:[A-Z\u0391-\u03a9\u0410-\u042f][.])?" + SPACE + "+[^\\s]" + END,
    # a list marker at the start of a line, or after a sentence end
    # ("\\A" and "\\n" rather than "^", which the search tests slowly at
    # every position)
    "\\A(?:" + INDENT + "|[.!?;:\u3002\uff01\uff1f]" + SPACE + "+)" + MARKER
    + "|\\n" + INDENT + MARKER,
]

# A number in dotted form before a word: the ordinal "3. Oktober".
ORDINAL_DOT = ("(?:\\A|" + SPACE + ")[0-9][0-9]?[.]" + SPACE + "+[\\w\u00c0-\u024f\u0370-\u03ff\u0400-\u052f]"
               + END)

# Abbreviations that are never sentence ends (followed by anything), and
# those that are none before a number. Abbreviations that often end a
# sentence ("etc.", "usw.", "Inc.", "a.m.") are in neither: before a lower
# case word they stay inside anyway, before a capital they end the sentence.
# Written from each language's usage; capitalised forms where the word often
# opens a sentence ("Vgl.", "См.").
KEEP = {
    "en": ["Mr", "Mrs", "Ms", "Dr", "Prof", "St", "Mt", "Gen", "Col", "Capt", "Lt", "Sgt",
           "Rev", "Hon", "Gov", "Sen", "Rep", "Pres", "vs", "e.g", "i.e", "cf", "Cf", "viz",
           "approx", "Dept", "Messrs", "Mmes", "Ave", "Blvd"],
    "de": ["z.B", "z. B", "d.h", "d. h", "u.a", "u. a", "bzw", "vgl", "ca", "evtl", "ggf",
           "inkl", "exkl", "sog", "Dr", "Prof", "Hr", "Hrn", "Fr", "St", "Mio", "Mrd", "Tsd",
           "bspw", "z.T", "z. T", "u.U", "u. U", "Str", "Anm", "Dipl", "Ing", "Hrsg", "geb",
           "gest", "bzgl", "einschl", "zzgl", "i.d.R", "i. d. R", "v.a", "v. a", "s.o", "s. o",
           "s.u", "s. u", "z.Zt", "z. Zt", "i.A", "i. A", "i.V", "i. V", "m.E", "m. E", "Abt",
           "allg", "lt", "jmd", "jmdm", "jmdn", "Vgl", "Ggf", "Evtl", "Bzgl", "Lt", "Ca",
           "Sog", "Inkl", "Fa", "med", "phil", "jur", "rer", "nat", "dent", "vet", "Frl"],
    "fr": ["M", "MM", "Mme", "Mmes", "Mlle", "Mlles", "Dr", "Pr", "Me", "Mgr", "St", "Ste",
           "p. ex", "p.ex", "cf", "env", "c.-à-d", "c.à.d", "éd", "av", "apr", "bd", "boul",
           "dép", "réf", "resp", "Cf", "P. ex", "Env"],
    "es": ["Sr", "Sra", "Srta", "Sres", "Sras", "Dr", "Dra", "Drs", "Lic", "Ing", "Arq", "Ud",
           "Uds", "Vd", "Vds", "D", "Dña", "Dª", "p. ej", "p.ej", "Av", "Avda", "Gral",
           "Excmo", "Excma", "Ilmo", "Ilma", "Mons", "Fdo", "Prof", "Sto", "Sta", "aprox",
           "P. ej", "Aprox"],
    "pt": ["Sr", "Sra", "Srta", "Srs", "Dr", "Dra", "Drs", "Prof", "Profa", "Exmo", "Exma",
           "Ilmo", "Ilma", "Sto", "Sta", "p. ex", "p.ex", "Av", "aprox", "V. Exa", "Eng",
           "Des", "P. ex"],
    "it": ["Sig", "Sigg", "Sig.ra", "Sig.na", "Sig.ri", "dott", "Dott", "Dott.ssa", "prof",
           "Prof", "Prof.ssa", "Avv", "Ing", "Arch", "Geom", "Rag", "On", "Egr", "Gent",
           "Spett", "Mons", "ca", "es", "p.es", "p. es", "cfr", "S.E", "ecc.mo", "Cfr", "Ca",
           "Ad es"],
    "nl": ["Dhr", "Mevr", "bijv", "bv", "o.a", "d.w.z", "m.a.w", "dhr", "mevr", "mr", "dr", "prof", "ir",
           "ing", "drs", "ca", "zgn", "t.o.v", "i.p.v", "m.b.t", "incl", "excl", "resp", "vnl",
           "St", "Bijv", "Bv", "O.a", "Ca", "mw", "Mw", "mej", "Mej"],
    "da": ["f.eks", "bl.a", "dvs", "d.v.s", "ca", "mht", "ift", "evt", "inkl", "ekskl", "vedr",
           "jf", "jvf", "Skt", "hr", "fr", "dr", "prof", "pga", "p.g.a", "iht", "ang", "adr",
           "bl. a", "f. eks", "F.eks", "Bl.a", "Jf", "Ca"],
    "no": ["f.eks", "bl.a", "dvs", "d.v.s", "ca", "mht", "pga", "p.g.a", "jf", "evt", "inkl",
           "ekskl", "hhv", "ift", "iht", "vedr", "St", "Skt", "hr", "fr", "dr", "prof", "ev",
           "ang", "bl. a", "f. eks", "adr", "F.eks", "Bl.a", "Jf", "Ca"],
    "sv": ["t.ex", "bl.a", "d.v.s", "dvs", "s.k", "ca", "fr.o.m", "t.o.m", "resp", "ang",
           "enl", "jfr", "p.g.a", "pga", "dr", "prof", "t. ex", "bl. a", "T.ex", "Bl.a", "Jfr",
           "Ca"],
    "fi": ["esim", "ns", "mm", "ks", "vrt", "tri", "prof", "ts", "Esim", "Ks", "Vrt"],
    "hu": ["pl", "ill", "kb", "ún", "dr", "Dr", "ifj", "id", "özv", "ld", "vö", "ált", "ti",
           "ny", "szerk", "ford", "prof", "Pl", "Ld", "Vö"],
    "pl": ["np", "tzn", "tj", "prof", "dr", "inż", "mgr", "ul", "al", "pl", "wg", "ds", "m.in",
           "tzw", "ww", "jw", "zob", "płk", "gen", "św", "ur", "zm", "ks", "hab", "doc", "red",
           "oprac", "przyp", "tłum", "dot", "woj", "pow", "Np", "Zob", "Tzw", "Tzn", "Tj",
           "Wg"],
    "cs": ["např", "tj", "tzv", "tzn", "resp", "popř", "prof", "doc", "Ing", "Mgr", "MUDr",
           "JUDr", "PhDr", "RNDr", "MVDr", "PaedDr", "Bc", "mj", "sv", "ul", "cca", "t. j",
           "Např", "Tzv", "Tj", "Cca"],
    "sk": ["napr", "tzv", "tzn", "resp", "príp", "prof", "doc", "Ing", "Mgr", "MUDr", "JUDr",
           "PhDr", "RNDr", "Bc", "sv", "ul", "cca", "t. j", "tj", "p", "Napr", "Tzv", "Cca"],
    "hr": ["npr", "tj", "tzv", "dr", "prof", "mr", "ing", "ul", "sv", "gđa", "gđica", "gosp",
           "dipl", "mr. sc", "dr. sc", "odn", "Npr", "Tzv"],
    "sr": ["npr", "tj", "tzv", "dr", "prof", "mr", "ing", "ul", "sv", "gđa", "gđica", "нпр",
           "тј", "тзв", "проф", "мр", "инж", "ул", "св", "гђа", "г-ђа", "Npr", "Нпр"],
    "sl": ["npr", "t.i", "t. i", "tj", "oz", "dr", "prof", "mag", "inž", "gdč", "sv", "ul",
           "tzv", "dipl", "Npr", "Oz"],
    "ro": ["dl", "dna", "dra", "dr", "prof", "str", "ex", "aprox", "jud", "mun", "d-l", "d-na",
           "sf", "ing", "conf", "lect", "ș.a.m.d", "ş.a.m.d", "Ex"],
    "tr": ["örn", "Dr", "Prof", "Doç", "Yrd", "Sn", "bkz", "Av", "Alb", "Gen", "Org", "Cad",
           "Sok", "Mah", "Bul", "Apt", "Öğr", "Gör", "Uzm", "Op", "Örn", "Bkz"],
    "el": ["π.χ", "δηλ", "κ", "κα", "βλ", "Δρ", "δρ", "καθ", "αγ", "λ.χ", "π. χ", "οδ", "κκ",
           "Αγ", "Π.χ", "Βλ"],
    "ru": ["т.е", "т. е", "т.к", "т. к", "т.н", "т. н", "т.ч", "т. ч", "и.о", "см", "ср", "им",
           "ул", "пер", "просп", "пл", "наб", "проф", "акад", "доц", "тов", "напр", "букв",
           "англ", "нем", "франц", "лат", "греч", "прим", "сокр", "т.о", "т. о", "обл", "р-н",
           "пос", "дер", "ст. н. с", "св", "чл.-корр", "зам", "ген", "полк", "См", "Ср",
           "Напр", "Т.е", "Т. е", "Т.к", "Т. к", "Им", "Акад", "Проф", "Доц"],
    "uk": ["т. зв", "т.зв", "див", "напр", "вул", "просп", "пл", "проф", "акад", "доц", "ім",
           "обл", "с-ще", "м", "смт", "зам", "т. б", "т.б", "Див", "Напр", "Т. зв", "Т.зв", "Акад",
           "Проф", "Доц"],
    "bg": ["т.е", "т. е", "вкл", "напр", "ул", "бул", "пл", "проф", "акад", "доц", "гр", "с",
           "обл", "ок", "вж", "срв", "т.нар", "т. нар", "Напр", "Вж", "Срв", "Т.е", "Т. е", "Акад",
           "Проф", "Доц"],
    "kk": ["мыс", "проф", "акад", "көш", "обл", "құр", "ауд", "Мыс"],
    "sq": ["p.sh", "p. sh", "z", "znj", "Dr", "Prof", "rr", "sh", "P.sh"],
    "id": ["yth", "Yth", "Bpk", "Sdr", "Sdri", "Jl", "Jln", "Prof", "Dr", "Ir", "Hj", "H",
           "tsb", "a.n", "s.d", "Tn", "Ny", "Nn", "Kec", "Kab", "Kel", "Drs", "dr", "KH", "En",
           "Pn"],
    "vi": ["TP", "Tp", "ThS", "TS", "PGS", "GS", "BS", "KS", "Q", "P", "TT", "Th.S", "T.Ư"],
}
# The English titles and references that turn up in texts of any language.
KEEP["en-common"] = ["Mr", "Mrs", "Ms", "Dr", "St", "vs", "e.g", "i.e"]
# The number sign written as a letter and a degree or ordinal sign.
NUMBER_SIGNS = ["N\u00b0", "n\u00b0", "N\u00ba", "n\u00ba"]
NUMBERED = {
    "en-common": ["No", "Fig"] + NUMBER_SIGNS,
    "en": NUMBER_SIGNS + ["No", "no", "Fig", "fig", "Vol", "vol", "pp", "p", "Ch", "Sec", "Nos", "nos",
           "Art", "Tab", "Tel", "Jan", "Feb", "Mar", "Apr", "Jun", "Jul",
           "Aug", "Sep", "Sept", "Oct", "Nov", "Dec", "ca", "c"],
    "de": ["Nr", "S", "Abb", "Bd", "Bde", "Kap", "Tel", "Art", "Abs", "Tab", "Anl",
           "Ziff", "Fn", "Bl", "Jg", "Bj", "Mo", "Di", "Mi", "Do", "Sa", "So", "Jan",
           "Feb", "Apr", "Aug", "Sep", "Sept", "Okt", "Nov", "Dez", "Hbf", "Pos", "Lfd"],
    "fr": ["no", "p", "pp", "chap", "vol", "art", "fig", "t", "al", "tél", "éd", "janv",
           "févr", "avr", "juil", "sept", "oct", "nov", "déc"],
    "es": ["pág", "págs", "núm", "cap", "vol", "art", "tel", "fig", "p", "pp", "No", "ene",
           "feb", "abr", "ago", "sept", "oct", "nov", "dic", "tít", "apdo"],
    "pt": ["pág", "págs", "núm", "cap", "vol", "art", "tel", "fig", "p", "pp", "jan", "fev",
           "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez"],
    "it": ["pag", "pagg", "n", "nr", "cap", "art", "vol", "fig", "tel", "p", "pp", "tav",
           "gen", "feb", "mar", "apr", "mag", "giu", "lug", "ago", "set", "ott", "nov", "dic"],
    "nl": ["nr", "blz", "art", "fig", "p", "pag", "tel", "hfdst", "jan", "feb", "mrt",
           "apr", "jun", "jul", "aug", "sep", "okt", "nov", "dec"],
    "da": ["nr", "s", "kap", "tlf", "stk", "kl", "jan", "feb", "mar", "apr", "jun", "jul",
           "aug", "sep", "okt", "nov", "dec", "bd", "afsn", "pkt"],
    "no": ["nr", "s", "kap", "tlf", "kl", "jan", "feb", "mar", "apr", "jun", "jul", "aug",
           "sep", "okt", "nov", "des", "bd", "pkt"],
    "sv": ["nr", "s", "kap", "tel", "kl", "jan", "feb", "mar", "apr", "jun", "jul", "aug",
           "sep", "okt", "nov", "dec", "tfn"],
    "fi": ["s", "v", "n", "nro", "puh", "tammik", "helmik", "maalisk", "huhtik", "toukok",
           "kesäk", "heinäk", "elok", "syysk", "lokak", "marrask", "jouluk"],
    "hu": ["sz", "u", "o", "old", "évf", "bek", "fej", "tel", "jan", "febr", "márc",
           "ápr", "máj", "jún", "júl", "aug", "szept", "okt", "nov", "dec", "kb"],
    "pl": ["nr", "str", "s", "ok", "godz", "rozdz", "art", "ust", "pkt", "poz", "tel", "t",
           "tab", "rys", "ryc", "sty", "lut", "kwi", "cze", "lip", "sie", "wrz", "paź", "lis",
           "gru"],
    "cs": ["č", "str", "s", "kap", "odst", "písm", "hod", "tel", "obr", "tab", "r", "čl",
           "led", "úno", "bře", "dub", "kvě", "čvn", "čvc", "srp", "zář", "říj", "lis",
           "pro"],
    "sk": ["č", "str", "s", "kap", "ods", "písm", "hod", "tel", "obr", "tab", "r", "čl"],
    "hr": ["br", "str", "tel", "čl", "sl", "sij", "velj", "ožu", "tra", "svi", "lip", "srp",
           "kol", "ruj", "lis", "stu", "pro"],
    "sr": ["br", "str", "tel", "čl", "sl", "бр", "стр", "тел", "чл", "сл"],
    "sl": ["št", "str", "tel", "čl", "sl", "l", "jan", "feb", "mar", "apr", "jun", "jul",
           "avg", "sep", "okt", "nov", "dec"],
    "ro": ["nr", "pag", "p", "art", "cap", "vol", "fig", "tel", "alin", "lit", "sec",
           "ian", "febr", "mart", "apr", "iun", "iul", "aug", "sept", "oct", "nov", "dec"],
    "tr": ["No", "s", "c", "sf", "Tel", "Md", "Şb", "Oca", "Şub", "Mar", "Nis", "Haz", "Tem",
           "Ağu", "Eyl", "Eki", "Kas", "Ara"],
    "el": ["σελ", "αρ", "τ", "κεφ", "άρθ", "τηλ", "παρ", "εδ", "Ιαν", "Φεβ", "Μαρ", "Απρ",
           "Ιουν", "Ιουλ", "Αυγ", "Σεπ", "Οκτ", "Νοε", "Δεκ"],
    "ru": ["стр", "рис", "табл", "гл", "п", "пп", "ст", "с", "т", "ч", "д", "кв", "корп",
           "разд", "тел", "янв", "февр", "авг", "сент", "окт", "нояб", "дек", "ок"],
    "uk": ["с", "рис", "табл", "розд", "п", "ст", "т", "ч", "буд", "кв", "тел", "січ", "лют",
           "бер", "квіт", "трав", "черв", "лип", "серп", "вер", "жовт", "лист", "груд"],
    "bg": ["стр", "с", "т", "гл", "ал", "чл", "ч", "тел", "бл", "вх", "ет", "ап", "ян", "февр",
           "авг", "септ", "окт", "ноем", "дек"],
    "kk": ["б", "т", "тел", "пәт"],
    "sq": ["f", "nr", "kap", "vol", "tel"],
    "id": ["No", "hlm", "hal", "Tel", "bil", "ms", "Jan", "Feb", "Mar", "Apr", "Jun", "Jul",
           "Agu", "Agt", "Sep", "Okt", "Nov", "Des", "Kep", "ps"],
    "vi": ["tr", "Tr", "q"],
}
# Languages whose own stop is not the full stop (।, ۔) write it after
# titles and a few other abbreviations ("डॉ.", "د.") and in list markers;
# their full stop's rule holds only those, a short pattern to read and
# compile.
SCRIPT_KEEP = {
    "hi": ["डॉ", "डा", "प्रो", "पृ", "सं"],
    "ne": ["डा", "डॉ", "प्रा", "पृ"],
    "bn": ["ডা", "ড", "প্রফ", "পৃ"],
    "ar": ["د", "أ", "أ.د", "م.م", "ص"],
}
# Written with spaces and ending sentences as often as not: only the inner
# parts are kept ("EE." of "EE. UU.").
INNER = {"es": ["EE. UU"]}
# Spaced abbreviations that end sentences as often as not: their last part
# is a sentence end before a capital, whatever else would keep it.
OPEN_ENDED = {"ru": ["т. д", "т. п"], "uk": ["т. д", "т. п"], "bg": ["т. д", "т. п", "т. н"],
              "es": ["a. m", "p. m"]}
# Word endings that are abbreviations before a number: "Hauptstr. 5".
NUMBERED_ENDINGS = {"de": ["str"]}
# Languages that also give a number the full stop of an ordinal: "3. Oktober".
# (Polish writes dates without it, "3 maja", and house numbers end sentences.)
ORDINAL_LANGS = {"de", "da", "no", "fi", "hu", "cs", "sk", "hr", "sl", "sr", "tr",
                 "is", "et", "lv", "lt"}
# Languages that also write another's abbreviations. (Each takes the generic
# element as its parent: a parent's patterns are compiled even where the
# child's shadow them.)
SHARED = {"uk": ["ru"], "bg": ["ru"], "kk": ["ru"], "ms": ["id"]}

# Lower-case letters a language writes beyond ASCII and Latin-1: its own
# full stop's rule tests those only (a shorter pattern to read and compile).
LOWER_EXTRA = {
    "pl": "ąćęłńśźż", "cs": "čďěňřšťůž", "sk": "čďĺľňŕšťž", "hr": "čćđšž", "sl": "čćđšž",
    "sr": "čćđšž\u0430-\u045f", "hu": "őű", "ro": "ăîșțşţ", "tr": "ğış",
    "vi": "ăđĩũơư\u1ea1-\u1ef9", "ru": "\u0430-\u045f", "uk": "\u0430-\u045fґ",
    "bg": "\u0430-\u045f", "kk": "\u0430-\u045fғқңүұһәөі", "el": "\u0390\u03ac-\u03ce",
    "fi": "šž", "sq": "", "id": "", "ms": "",
}

# Stop characters of every script; each has a rule in the generic element.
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

# A full-width stop right after a CJK character opens the next chunk: with
# a word or number glued to it ("。Linux", "。2014年") it would be no token of
# its own and end no sentence. The front rule sets it apart, unless another
# stop follows ("！！", "。。。"), where the rear judgement decides as before.
# (The pattern is searched anywhere in the chunk: "。。Abc" sets the first
# stop apart too.)
CJK_STOPS = "\u3002\uff01\uff1f\uff0e\uff61"
CJK_FRONT = "[" + CJK_STOPS + "][^" + CJK_STOPS + "!?.\u2026]"

# "!" and "?" that run on in lower case or after a dash: "Stop!" he said;
# «Идём!» — сказал он.
RUN_ON = "[!?]" + CLOSERS + SPACE + "+" + LOWER[:-1] + "\u2013\u2014]" + END
# The ellipsis character "…" is no stop character in any language: it ends
# lists ("a, b, …)") and pauses far more often than sentences, and a stop
# character followed by a closer and a full stop ("…).") would give the
# full stop a sentence of its own.


def rear(patterns, vetoes=()):
    return ([{"rear_include": True, "reg_exp": p} for p in patterns]
            + [{"rear_include": False, "reg_exp": p} for p in vetoes])


def rule(symbol, stop, patterns=(), front=(), vetoes=()):
    return {"symbol": symbol, "stop_char": stop,
            "symbol_rule": rear(patterns, vetoes) + [{"front_include": True, "reg_exp": p}
                                                     for p in front]}


def dot_patterns(langs=(), ordinals=False, lower=None):
    """The full stop's patterns for the abbreviations of langs and the
    generic ones, joined into one alternation: a single search costs far
    less than one a pattern."""
    keep, numbered, inner, endings = [], [], [], []
    for lang in langs:
        keep += KEEP.get(lang, [])
        numbered += NUMBERED.get(lang, [])
        inner += INNER.get(lang, [])
        endings += NUMBERED_ENDINGS.get(lang, [])
    patterns = abbreviation_patterns(keep, numbered, inner, endings)
    if ordinals:
        patterns.append(ORDINAL_DOT)
    # The alternatives that start with the no-letter-before look-behind share
    # it: the search then tests it once a position instead of once each.
    patterns = patterns + [p.replace(LOWER, lower or LOWER) for p in GENERIC_DOT]
    behind = [p[len(NO_LETTER_BEFORE):] for p in patterns if p.startswith(NO_LETTER_BEFORE)]
    others = [p for p in patterns if not p.startswith(NO_LETTER_BEFORE)]
    if len(behind) > 1:
        others.insert(0, NO_LETTER_BEFORE + "(?:" + "|".join(behind) + ")")
    elif behind:
        others.insert(0, NO_LETTER_BEFORE + behind[0])
    return ["|".join(others)]


def full_rules():
    """Every stop character, with the English abbreviations for the full
    stop: English titles and references (Mr., Dr., Fig. 3) turn up in texts
    of every language, and English (2), Chinese and Japanese use these rules
    as they stand, so a call compiles the pattern once for both sides."""
    rules = [
        rule(".", True, dot_patterns(["en"])),
        rule("!", True, [RUN_ON]),
        rule("?", True, [RUN_ON]),
        rule(";", True),
    ]
    rules += [rule(s, True, (), [CJK_FRONT] if s in CJK_STOPS else ()) for s in OTHER_STOPS]
    return rules


def element(lang_id, name, rules, parent=None):
    e = {"lang_id": lang_id, "lang_name": name}
    if parent is not None:
        e["parent_lang_id"] = parent
    e["symbol_rule_list"] = rules
    return e


LANGUAGES = [  # id, name, ISO code, parent
    (1, "Chinese(PRC)", "zh", 0), (2, "English", "en", 0), (3, "Japanese", "ja", 0),
    (4, "French", "fr", 0), (5, "German", "de", 0), (6, "Russian", "ru", 0),
    (7, "Korean", "ko", 0), (8, "Chinese(Trad.)", "zh", 0), (9, "Dutch", "nl", 0),
    (10, "Italian", "it", 0), (11, "Spanish", "es", 0), (12, "Portuguese", "pt", 0),
    (13, "Arabic", "ar", 0), (14, "Turkish", "tr", 0), (15, "Uyghur", "ug", 0),
    (16, "Persian", "fa", 0), (17, "Mongolian", "mn", 0), (18, "Indonesian", "id", 0),
    (19, "Malay", "ms", 0), (20, "Thai", "th", 0), (21, "Vietnamese", "vi", 0),
    (22, "Laotian", "lo", 0), (23, "Indian", "hi", 0), (24, "Bengali", "bn", 0),
    (25, "Cambodian", "km", 0), (26, "Nepali", "ne", 0), (27, "Ukrainian", "uk", 0),
    (28, "Danish", "da", 0), (29, "Norwegian", "no", 0), (30, "Finnish", "fi", 0),
    (31, "Greek", "el", 0), (32, "Polish", "pl", 0), (33, "Romanian", "ro", 0),
    (34, "Bulgarian", "bg", 0), (35, "Czech", "cs", 0), (36, "Slovak", "sk", 0),
    (37, "Hungarian", "hu", 0), (38, "Latin", "la", 0), (39, "Hebrew", "he", 0),
    (40, "Yiddish", "yi", 0), (41, "Swedish", "sv", 0), (42, "Croatian", "hr", 0),
    (43, "Albanian", "sq", 0), (44, "Myanmese", "my", 0), (45, "Chinese(TW)", "zh", 0),
    (48, "Tagalog", "tl", 0), (49, "Kazakh", "kk", 0), (50, "Hmong", "hmn", 0),
    (52, "Somali", "so", 0), (53, "Serbian", "sr", 0), (54, "Uzbek", "uz", 0),
    (55, "Slovenian", "sl", 0),
]


def language_rules(iso):
    """The rules of one language's own element; the rest comes from its
    parent, symbol by symbol."""
    if iso in SCRIPT_KEEP:
        return [rule(".", True, ["(?:" + alternation(SCRIPT_KEEP[iso]) + DOT + CLOSERS + NEXT
                                 + ")|" + GENERIC_DOT[-1]])]
    langs = [iso] + SHARED.get(iso, [])
    langs = [l for l in langs if l in KEEP or l in NUMBERED or l in INNER]
    ordinals = iso in ORDINAL_LANGS
    if not langs and not ordinals:
        return []
    if iso != "en":
        langs.append("en-common")
    ends = sorted({w.split(". ")[-1] for l in langs for w in OPEN_ENDED.get(l, [])})
    vetoes = ["\\A" + DOT + SPACE + "+" + alternation(ends) + DOT + CLOSERS + SPACE + "+"
              + CAPITAL + END] if ends else []
    lower = "[a-z\u00df-\u00f6\u00f8-\u00ff" + "".join(LOWER_EXTRA.get(l, "") for l in langs) + "]"
    return [rule(".", True, dot_patterns(langs, ordinals, lower), (), vetoes)]


def build():
    # Parents stand before their children: the reader walks the file from
    # its end and loads a parent only when it meets it after the child.
    elements = [element(0, "Generic", full_rules())]
    parents = {pid for (_, _, _, pid) in LANGUAGES}
    ordered = sorted(LANGUAGES, key=lambda l: (l[0] not in parents, l[0]))
    for lang_id, name, iso, parent in ordered:
        if iso in ("en", "zh"):
            rules = []  # the generic rules are English and CJK rules
        else:
            rules = language_rules(iso)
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
    target = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "data" / "word_info.cfg"
    target.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
