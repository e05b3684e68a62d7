# Run inside gdb (gdb -batch -x check_printers.py printers_subject): stops the
# subject in InspectHere and checks what `print` shows for each variable. The
# printers must have been auto-loaded beside the libraries, not sourced here.
# With RDMUTILS_LIBRARIES_NEED_DEBUG_INFO set (a release install with its
# debug-symbols package), gdb must also have found both libraries' debug
# information. Exits gdb with status 1 on any mismatch.
import os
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
    ('movedFrom', r'QELRDMUnicodeStringHashtable "", size 0 = \{\}'),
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
    ('session', r'QELRef to %s <\(anonymous namespace\)::Session>' % POINTER),
    ('noSession', r'QELRef null'),
    # Storage not yet constructed, whose pointers lead nowhere: the type, the
    # address and why, not an exception. The name's fill reads as a text
    # inside the object, so the first read that fails is a field behind the
    # fill's table pointer.
    ('*(QELRDMUnicodeStringHashtable*)unbuilt',
     r'<QELRDMUnicodeStringHashtable at %s: Cannot access memory at address '
     r'0x5a5a5a5a5a5a5a[0-9a-f]{2}>' % POINTER),
]

# Where gdb knows no entry type, nor the string or the base object (a program
# that never names them, against libraries without debug information), the
# printers show addresses and sizes, and no Python exception.
WITHOUT_TYPES = [
    ('strings', r'QELRDMUnicodeStringHashtable "people", size 3 = \{%s, %s, %s\}'
                % (POINTER, POINTER, POINTER)),
    ('pointers', r'QELRDMPointerHashtable "by address", size 1 = \{%s\}' % POINTER),
    ('stringEntry', r'"DefaultSession" => %s \(string, owned\)' % POINTER),
    ('session', r'QELRef to %s <\(anonymous namespace\)::Session>' % POINTER),
]
UNKNOWN_TYPES = ('QELUnicodeString', 'QELBaseUnknown', 'QELRDMUnicodeStringHashtableItem',
                 'QELRDMInternalUnicodeStringHashtableItem', 'QELRDMPointerHashtableItem')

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
        try:
            printed = gdb.execute('print ' + expression, to_string=True)
        except gdb.error as error:
            failures.append('print %s\n  fails: %s' % (expression, error))
            continue
        value = printed.split(' = ', 1)[1].rstrip('\n')
        if re.fullmatch(pattern, value) is None:
            failures.append('print %s\n  shows: %s\n  wants: %s' % (expression, value, pattern))


def lookup_without(unknown, lookup):
    def lookup_type(name, *args):
        if name in unknown:
            raise gdb.error('No type named %s.' % name)
        return lookup(name, *args)
    return lookup_type


if os.environ.get('RDMUTILS_LIBRARIES_NEED_DEBUG_INFO'):
    libraries = gdb.execute('info sharedlibrary', to_string=True)
    for library in ('libRQ0BASE.so', 'libRDMUtils.so'):
        lines = [line for line in libraries.splitlines() if library in line]
        if not lines or '(*)' in lines[0]:
            failures.append('gdb found no debug information for %s:\n%s' % (library, libraries))

check(EXPECTED)
real_lookup_type = gdb.lookup_type
gdb.lookup_type = lookup_without(UNKNOWN_TYPES, real_lookup_type)
check(WITHOUT_TYPES)
gdb.lookup_type = real_lookup_type
gdb.execute('set print elements 4')
check(LIMITED)
gdb.execute('set print elements 200')

raw = gdb.execute('print/r plain', to_string=True)
if 'inline_' not in raw:
    failures.append('print/r plain shows no raw fields: ' + raw)

gdb.execute('kill')
for failure in failures:
    print('FAIL: ' + failure)
print('%d printer checks failed' % len(failures))
gdb.execute('quit %d' % (1 if failures else 0))
