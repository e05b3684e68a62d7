# gdb pretty-printers for RQ0BASE and RDMUtils: a QELUnicodeString prints as
# its text, a QELSysSimpleHashTable as its size and items, the keyed tables
# and their entries as `key => value (kind, ownership)`, a QELRef as the
# object it holds.
#
# They never stop with a Python exception: where gdb lacks a type (a release
# library installed without its debug information) or cannot read memory
# (a variable not yet constructed), they show what they can, addresses and
# sizes, and say what they could not read.
#
# The build installs this file where gdb's auto-load finds it for each
# installed library (<prefix>/share/gdb/auto-load/<libdir>/<library>-gdb.py)
# and writes a copy beside each built library. Load it by hand with
#   (gdb) source <path>/rdmutils_printers.py
# and bypass it with `print/r`.

import re

import gdb
import gdb.printing
import gdb.types

# The private fields read below, in one place: when a class's layout
# changes, this is what to adapt.
FIELDS = {
    # QELUnicodeString: a union of two forms that both begin with the
    # length's word, whose top bit says the units are on the heap: then at
    # `heap_.units`, otherwise inside the object in `inline_.units`.
    'string.inline': 'inline_',
    'string.heap': 'heap_',
    'string.size': 'size',
    'string.units': 'units',
    # QELSysSimpleHashTable: a std::vector of slot numbers, one per position
    # from 0, into a std::vector of slots that each hold an item.
    'hashtable.positions': 'slotOfPosition_',
    'hashtable.slots': 'slots_',
    'hashtable.item': 'item',
    # The keyed tables: the name, and the underlying table (a pointer in the
    # string tables, null when there is none; embedded in the pointer table).
    'table.name': 'name',
    'table.table': 'table',
    # The entries.
    'entry.key': 'key',
    'entry.object': 'object',
    'entry.kind': 'kind',                      # string table entries only
    'entry.ownership': 'ownership',            # string table entries
    'entry.keyOwnership': 'keyOwnership',      # pointer table entries
    'entry.objectOwnership': 'objectOwnership',
    'entry.objectIsString': 'objectIsString',  # internal entries
    # QELRef<T>: the object it holds a reference on, or null.
    'ref.object': 'object_',
}

# libstdc++'s layout of std::array and std::vector.
STD_VECTOR_BEGIN = ('_M_impl', '_M_start')
STD_VECTOR_END = ('_M_impl', '_M_finish')

OWNERSHIP_NAMES = {-1: 'none', 0: 'owned', 1: 'counted', 2: 'borrowed'}
# The value mode of a pointer table entry's own string copy (INT_MIN).
POINTER_ENTRY_STRING_COPY = -2**31


def field(value, name):
    return value[FIELDS[name]]


def path(value, names):
    for name in names:
        value = value[name]
    return value


def element_limit():
    """gdb's `print elements` limit, or None when unlimited."""
    limit = gdb.parameter('print elements')
    return None if limit in (None, 0) else int(limit)


def shown_count(count):
    """How many of `count` elements to read: one past gdb's limit shows that
    there are more, and a variable not yet constructed is not read whole."""
    limit = element_limit()
    return count if limit is None else min(count, limit + 1)


def u16_text(address, count):
    """The text of `count` UTF-16 units at `address`; an unpaired surrogate
    becomes U+FFFD."""
    length = shown_count(count)
    if length <= 0:
        return ''
    raw = bytes(gdb.selected_inferior().read_memory(address, 2 * length))
    order = 'utf-16-le' if 'little' in gdb.execute('show endian', to_string=True) else 'utf-16-be'
    return raw.decode(order, errors='replace')


STRING_ON_HEAP = 0x80000000


def string_text(value):
    inline = field(value, 'string.inline')
    word = int(field(inline, 'string.size'))
    if word & STRING_ON_HEAP:
        address = int(field(field(value, 'string.heap'), 'string.units'))
    else:
        address = int(field(inline, 'string.units').address)  # a std::array: its first unit
    return u16_text(address, word & ~STRING_ON_HEAP)


def quoted(text):
    """`text` as a C string literal, cut at gdb's `print elements` limit."""
    limit = element_limit()
    cut = limit is not None and len(text) > limit
    if cut:
        text = text[:limit]
    out = []
    for char in text:
        if char in '"\\':
            out.append('\\' + char)
        elif char == '\n':
            out.append('\\n')
        elif ord(char) < 0x20 or ord(char) == 0x7F:
            out.append('\\%03o' % ord(char))
        else:
            out.append(char)
    return '"' + ''.join(out) + '"' + ('...' if cut else '')


def vector_size(vector):
    return int(path(vector, STD_VECTOR_END) - path(vector, STD_VECTOR_BEGIN))


def vector_elements(vector, count):
    begin = path(vector, STD_VECTOR_BEGIN)
    return [(begin + i).dereference() for i in range(count)]


def hashtable_size(table):
    return vector_size(field(table, 'hashtable.positions'))


def hashtable_items(table):
    """The item pointers of a QELSysSimpleHashTable in position order, up to
    one past gdb's `print elements` limit."""
    positions = field(table, 'hashtable.positions')
    slots = path(field(table, 'hashtable.slots'), STD_VECTOR_BEGIN)
    return [field((slots + int(slot)).dereference(), 'hashtable.item')
            for slot in vector_elements(positions, max(0, shown_count(vector_size(positions))))]


def type_name(value):
    return gdb.types.get_basic_type(value.type).tag


def address(pointer):
    return '0x%x' % int(pointer)


def ownership_name(mode):
    return OWNERSHIP_NAMES.get(int(mode), 'mode %d' % int(mode))


# What gdb raises where a type is unknown or memory unreadable.
GDB_ERRORS = (gdb.error, gdb.MemoryError, RuntimeError, ValueError)


def pointer_type(name):
    """A pointer to the type `name`, or None where gdb does not know it."""
    try:
        return gdb.lookup_type(name).pointer()
    except gdb.error:
        return None


def dynamic_tag(pointer):
    """The name of the most derived class `pointer` points to, or None."""
    base_type = pointer_type('QELBaseUnknown')
    for candidate in ([pointer.cast(base_type)] if base_type is not None else []) + [pointer]:
        try:
            tag = candidate.dynamic_type.target().tag
        except GDB_ERRORS:
            continue
        if tag is not None:
            return tag
    return None


def counted_object(pointer):
    """A counted object's address with its dynamic type, when gdb knows it."""
    text = address(pointer)
    tag = dynamic_tag(pointer)
    return text if tag is None else '%s <%s>' % (text, tag)


def describe_value(pointer, is_string, ownership, kind=None):
    """`value (kind, ownership)` for an entry's value pointer."""
    mode = int(ownership)
    if int(pointer) == 0:
        return 'null (key only)'
    if is_string:
        string_type = pointer_type('QELUnicodeString')
        text = (address(pointer) if string_type is None
                else quoted(string_text(pointer.cast(string_type).dereference())))
        what = 'string'
    elif mode == 1:
        text, what = counted_object(pointer), 'object'
    else:
        text = address(pointer)
        what = 'block' if mode == 0 else 'pointer'
        if kind is not None:
            what = 'kind %d' % kind
    return '%s (%s, %s)' % (text, what, ownership_name(mode))


def string_key(entry):
    key = field(entry, 'entry.key')
    return 'null' if int(key) == 0 else quoted(string_text(key.dereference()))


def describe_string_entry(entry):
    kind = int(field(entry, 'entry.kind'))
    return '%s => %s' % (string_key(entry),
                         describe_value(field(entry, 'entry.object'),
                                        kind == 0 and int(field(entry, 'entry.ownership')) != -1,
                                        field(entry, 'entry.ownership'), kind))


def describe_internal_entry(entry):
    return '%s => %s' % (string_key(entry),
                         describe_value(field(entry, 'entry.object'),
                                        bool(field(entry, 'entry.objectIsString')),
                                        field(entry, 'entry.ownership')))


def describe_pointer_entry(entry):
    key = field(entry, 'entry.key')
    key_mode = int(field(entry, 'entry.keyOwnership'))
    key_text = counted_object(key) if key_mode == 1 and int(key) != 0 else address(key)
    value = field(entry, 'entry.object')
    value_mode = int(field(entry, 'entry.objectOwnership'))
    # A string copy of the entry's own is an owned value held with a mode of
    # its own.
    is_string = value_mode == POINTER_ENTRY_STRING_COPY
    if is_string:
        value_mode = 0
    return '%s (%s) => %s' % (key_text, ownership_name(key_mode),
                              describe_value(value, is_string, value_mode))


def described(item, entry_pointer, describe):
    """An entry as `describe` shows it, or its address where that fails."""
    try:
        return describe(item.cast(entry_pointer).dereference())
    except GDB_ERRORS:
        return address(item)


def describe_entries(table, entry_type, describe):
    """`size N = {entry, ...}` for a QELSysSimpleHashTable of entries."""
    items = hashtable_items(table)
    limit = element_limit()
    shown = items if limit is None else items[:limit]
    entry_pointer = pointer_type(entry_type)
    parts = [address(item) if entry_pointer is None else described(item, entry_pointer, describe)
             for item in shown]
    if len(shown) < len(items):
        parts.append('...')
    return 'size %d = {%s}' % (hashtable_size(table), ', '.join(parts))


def never_throws(to_string):
    """`to_string`, or the value's type, address and the error where it fails."""
    def guarded(self):
        try:
            return to_string(self)
        except GDB_ERRORS as error:
            where = self.value.address
            return '<%s at %s: %s>' % (type_name(self.value) or self.value.type,
                                       'no address' if where is None else address(where), error)
    return guarded


class UnicodeStringPrinter:
    def __init__(self, value):
        self.value = value

    @never_throws
    def to_string(self):
        return quoted(string_text(self.value))


class SimpleHashTablePrinter:
    def __init__(self, value):
        self.value = value

    @never_throws
    def to_string(self):
        return 'QELSysSimpleHashTable of %d items' % hashtable_size(self.value)

    def children(self):
        try:
            items = hashtable_items(self.value)
        except GDB_ERRORS:
            items = []
        for position, item in enumerate(items):
            yield '[%d]' % position, item

    def display_hint(self):
        return 'array'


class KeyedTablePrinter:
    """A keyed table: its name, its size and its entries."""

    def __init__(self, value, entry_type, describe):
        self.value = value
        self.entry_type = entry_type
        self.describe = describe

    @never_throws
    def to_string(self):
        name = quoted(string_text(field(self.value, 'table.name')))
        table = field(self.value, 'table.table')
        if table.type.strip_typedefs().code == gdb.TYPE_CODE_PTR:
            if int(table) == 0:
                return "%s %s, no underlying table" % (type_name(self.value), name)
            table = table.dereference()
        return "%s %s, %s" % (type_name(self.value), name,
                              describe_entries(table, self.entry_type, self.describe))


class EntryPrinter:
    def __init__(self, value, describe):
        self.value = value
        self.describe = describe

    @never_throws
    def to_string(self):
        return self.describe(self.value)


class RefPrinter:
    """A QELRef: the address of the object it holds, with its dynamic type."""

    def __init__(self, value):
        self.value = value

    @never_throws
    def to_string(self):
        pointer = field(self.value, 'ref.object')
        return 'QELRef null' if int(pointer) == 0 else 'QELRef to ' + counted_object(pointer)


def build_printer():
    printer = gdb.printing.RegexpCollectionPrettyPrinter('RDMUtils')
    printer.add_printer('QELUnicodeString', '^QELUnicodeString$', UnicodeStringPrinter)
    printer.add_printer('QELSysSimpleHashTable', '^QELSysSimpleHashTable$',
                        SimpleHashTablePrinter)
    printer.add_printer('QELRef', '^QELRef<.*>$', RefPrinter)
    for table, entry, describe in (
            ('QELRDMUnicodeStringHashtable', 'QELRDMUnicodeStringHashtableItem',
             describe_string_entry),
            ('QELRDMInternalUnicodeStringHashtable', 'QELRDMInternalUnicodeStringHashtableItem',
             describe_internal_entry),
            ('QELRDMPointerHashtable', 'QELRDMPointerHashtableItem', describe_pointer_entry)):
        printer.add_printer(table, '^%s$' % table,
                            lambda value, e=entry, d=describe: KeyedTablePrinter(value, e, d))
        printer.add_printer(entry, '^%s$' % entry,
                            lambda value, d=describe: EntryPrinter(value, d))
    return printer


gdb.printing.register_pretty_printer(gdb.current_objfile(), build_printer(), replace=True)
