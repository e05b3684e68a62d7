# Run inside gdb (gdb -batch -x check_printers.py printers_subject): stops the
# subject in InspectHere and checks what `print` shows for each variable. The
# printers must have been auto-loaded beside the libraries, not sourced here.
# Exits gdb with status 1 on any mismatch.
import re

import gdb

POINTER = r'0x[0-9a-f]+'

# (expression, pattern the whole printed value must match)
EXPECTED = [
    ('plain', r'"DefaultSession"'),
    ('withNul', r'"a\\000b"'),
    ('nonAscii', '"caf\u00e9 \U0001F600"'),
    ('quote', r'"say \\"hi\\""'),
    ('empty', r'""'),
    ('base', r'QELSysSimpleHashTable of 2 items = \{%s, %s\}' % (POINTER, POINTER)),
    ('strings', r'QELRDMUnicodeStringHashtable "people", size 3 = \{'
                r'"alice" => "engineer" \(string, owned\), '
                r'"bob" => %s <\(anonymous namespace\)::Session> \(object, counted\), '
                r'"DefaultSession" => null \(key only\)\}' % POINTER),
    ('movedFrom', r'QELRDMUnicodeStringHashtable "", no underlying table'),
    ('movedTo', r'QELRDMUnicodeStringHashtable "moved", size 0 = \{\}'),
    ('assignedTo', r'QELRDMUnicodeStringHashtable "assigned", size 0 = \{\}'),
    ('renamed', r'QELRDMPointerHashtable "second name", size 0 = \{\}'),
    ('pointersTo', r'QELRDMPointerHashtable "taken over", size 0 = \{\}'),
    ('internal', r'QELRDMInternalUnicodeStringHashtable "internal", size 2 = \{'
                 r'"block" => %s \(block, owned\), '
                 r'"borrowed" => %s \(pointer, borrowed\)\}' % (POINTER, POINTER)),
    ('pointers', r'QELRDMPointerHashtable "by address", size 1 = \{'
                 r'%s <\(anonymous namespace\)::Session> \(counted\) => "session" \(string, owned\)\}'
                 % POINTER),
    ('stringEntry', r'"DefaultSession" => "value" \(string, owned\)'),
    ('internalEntry', r'"say \\"hi\\"" => %s \(pointer, borrowed\)' % POINTER),
    ('pointerEntry', r'%s \(borrowed\) => null \(key only\)' % POINTER),
    ('*&strings', r'QELRDMUnicodeStringHashtable "people", size 3 = \{.*\}'),
]

# `print elements` cuts long texts and long tables.
LIMITED = [
    ('plain', r'"Defa"\.\.\.'),
    ('many', r'QELRDMPointerHashtable "many", size 5 = \{(%s \(borrowed\) => null \(key only\), ){4}\.\.\.\}'
             % POINTER),
]

gdb.execute('set print pretty off')
gdb.execute('break InspectHere')
gdb.execute('run')
gdb.execute('up')

failures = []


def check(cases):
    for expression, pattern in cases:
        printed = gdb.execute('print ' + expression, to_string=True)
        value = printed.split(' = ', 1)[1].rstrip('\n')
        if re.fullmatch(pattern, value) is None:
            failures.append('print %s\n  shows: %s\n  wants: %s' % (expression, value, pattern))


check(EXPECTED)
gdb.execute('set print elements 4')
check(LIMITED)
gdb.execute('set print elements 200')

raw = gdb.execute('print/r plain', to_string=True)
if 'size_' not in raw:
    failures.append('print/r plain shows no raw fields: ' + raw)

gdb.execute('kill')
for failure in failures:
    print('FAIL: ' + failure)
print('%d printer checks failed' % len(failures))
gdb.execute('quit %d' % (1 if failures else 0))
