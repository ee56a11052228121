#!/usr/bin/python3
"""Aho-Corasick peer of the Trevado term extraction: the same keys (the
dictionary's dump) over the same paragraphs, lower-cased as Trevado
normalises them. Prints texts per second of processor time and writes the keys found.

    ac_peer.py <work dir>
"""
import sys
import time

import ahocorasick

work = sys.argv[1]
keys = []
with open(f'{work}/keys.dump', encoding='utf-8', errors='replace') as dump:
    for line in dump:
        at = line.find('\tterm:')
        if at >= 0:
            keys.append(line[at + 6:].rstrip('\n'))
texts = [line.rstrip('\n').lower() for line in open(f'{work}/paragraphs.txt', encoding='utf-8')]

automaton = ahocorasick.Automaton()
for key in keys:
    automaton.add_word(key, key)
automaton.make_automaton()

found = set()
for text in texts:
    for _, key in automaton.iter(text):
        found.add(key)
with open(f'{work}/terms_peer.txt', 'w', encoding='utf-8') as out:
    for key in sorted(found):
        out.write(key + '\n')

# Processor time of the process, as Trevado's side is timed.
calls = 0
start = time.process_time()
while time.process_time() - start < 2.0:
    for text in texts:
        for _ in automaton.iter(text):
            pass
    calls += len(texts)
print(f'texts_per_s={calls / (time.process_time() - start):.3f}')
print(f'found={len(found)}')
