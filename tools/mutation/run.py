#!/usr/bin/env python3
"""Mutation run: applies each one-line change listed in mutants.txt to a copy
of the sources, builds it, runs the test suite on it and reports which
changes the suite caught, which survived, and the score.

    tools/mutation/run.py [--workers 2] [--jobs 2] [--only TEXT] [mutants.txt]
    tools/mutation/run.py --sample N --seed S > sample-S.txt

The second form runs nothing: it draws N one-line mutants at random across
the libraries' code, with classic operators, and prints them as a list to
run again like mutants.txt.

Each worker keeps its own copy of the tree and its own build folder under
build/mutation/, so a mutant rebuilds only what it touches. A mutant whose
build fails is reported apart and left out of the score.
"""
import argparse
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WORK = os.path.join(ROOT, 'build', 'mutation')
# The gigabyte test and the install check are left out: the first maps more
# memory than parallel runs can share, the second tests packaging only.
EXCLUDED_TESTS = 'UnicodeStringLength|Install\\.'
SEPARATOR = ' ==>'
LIBRARY_FOLDERS = ['RQ0BASE/include', 'RQ0BASE/src', 'QELRodamin/interfaces',
                   'QELRodamin/RDMUtils.m/src']


class Mutant:
    def __init__(self, number, path, line, original, replacement):
        self.number = number
        self.path = path
        self.line = line
        self.original = original
        self.replacement = replacement

    def __str__(self):
        where = self.path if self.line is None else '%s:%d' % (self.path, self.line)
        return '#%d %s: %s => %s' % (self.number, where, ' '.join(self.original.split()),
                                     ' '.join(self.replacement.split()) or '(nothing)')


def parse(list_path):
    """Lines `path[:line]: original ==> replacement`; # starts a comment, and
    `\\n` in either text stands for a line break, to give an original enough
    context to be unique."""
    mutants = []
    with open(list_path, encoding='utf-8') as lines:
        for text in lines:
            text = text.rstrip('\n')
            if not text.strip() or text.lstrip().startswith('#'):
                continue
            location, change = text.split(': ', 1)
            original, replacement = change.split(SEPARATOR, 1)
            replacement = replacement[1:] if replacement.startswith(' ') else replacement
            path, _, line = location.partition(':')
            mutants.append(Mutant(len(mutants) + 1, path, int(line) if line else None,
                                  original.replace('\\n', '\n'),
                                  replacement.replace('\\n', '\n')))
    return mutants


def mutated_text(mutant, text):
    """The file's text with the change made; the original must occur once
    in the file (or on the line given)."""
    if mutant.line is None:
        if text.count(mutant.original) != 1:
            raise ValueError('%s: %d occurrences' % (mutant, text.count(mutant.original)))
        return text.replace(mutant.original, mutant.replacement)
    lines = text.split('\n')
    target = lines[mutant.line - 1]
    if target.count(mutant.original) != 1:
        raise ValueError('%s: not once on its line' % mutant)
    lines[mutant.line - 1] = target.replace(mutant.original, mutant.replacement)
    return '\n'.join(lines)


# The sampling operators: a pattern found in a line's code, with comments and
# the insides of literals blanked out, and what a match becomes. Binary
# operators are taken between spaces only, which leaves template brackets,
# references and unary signs alone.
INTEGER = re.compile(r'(?<![\w.])(0[xX][0-9a-fA-F]+|\d+)(?=[uUlL]*(?![\w.]))')
SWAPS = [
    (re.compile(r'(?<= )(<=|>=|<|>)(?= )'), {'<': '<=', '<=': '<', '>': '>=', '>=': '>'}),
    (re.compile(r'(?<![=!<>])(==|!=)(?!=)'), {'==': '!=', '!=': '=='}),
    (re.compile(r'(?<= )(&&|\|\|)(?= )'), {'&&': '||', '||': '&&'}),
    (re.compile(r'(?<= )(\+|-|\+=|-=)(?= )'), {'+': '-', '-': '+', '+=': '-=', '-=': '+='}),
    (re.compile(r'(\+\+|--)'), {'++': '--', '--': '++'}),
    (re.compile(r'\b(true|false)\b'), {'true': 'false', 'false': 'true'}),
    (re.compile(r'\b(break|continue)(?=;)'), {'break': 'continue', 'continue': 'break'}),
]
RETURN = re.compile(r'\breturn (?!nullptr;)[^;]+;\s*$')
# A local declaration, left out of the dropped statements: without it the
# code most often does not build.
DECLARATION = re.compile(r'(?:[\w:]+(?:<.*>)?[\s*&]+)+[A-Za-z_]\w*\s*[=;{(]')
SCOPE = re.compile(r'\b(namespace|class|struct|union|enum)\b')
POINTER_RESULT = re.compile(r'\*\s*[\w:]+\s*$')


def blanked(text):
    """The text with comments and the insides of string and character
    literals replaced by spaces, line breaks kept."""
    out = []
    i = 0
    while i < len(text):
        if text.startswith('//', i):
            end = text.find('\n', i)
            end = len(text) if end < 0 else end
        elif text.startswith('/*', i):
            end = text.find('*/', i) + 2
        elif text[i] in '"\'':
            end = i + 1
            while text[end] != text[i]:
                end += 2 if text[end] == '\\' else 1
            out.append(text[i] + re.sub(r'[^\n]', ' ', text[i + 1:end]) + text[i])
            i = end + 1
            continue
        else:
            out.append(text[i])
            i += 1
            continue
        out.append(re.sub(r'[^\n]', ' ', text[i:end]))
        i = end
    return ''.join(out)


def line_changes(line, code, in_body, returns_pointer):
    """Every (original, replacement) the operators make of one line, each
    written as the whole line before and after."""
    start = len(line) - len(line.lstrip())
    spans = []
    for pattern, swap in SWAPS:
        spans += [(m.start(1), m.end(1), swap[m.group(1)]) for m in pattern.finditer(code)]
    for m in INTEGER.finditer(code):
        value = int(m.group(1), 0)
        spelled = '0x%X' if m.group(1)[:2] in ('0x', '0X') else '%d'
        spans += [(m.start(1), m.end(1), spelled % v) for v in (value + 1, value - 1) if v >= 0]
    found = RETURN.search(code)
    if found and returns_pointer:
        spans.append((found.start(), code.rindex(';') + 1, 'return nullptr;'))
    changes = [(line.strip(), (line[start:a] + new + line[b:]).strip()) for a, b, new in spans]
    statement = code.strip()
    if (in_body and statement.endswith(';') and not found and
            not statement.startswith(('}', ')')) and not DECLARATION.match(statement)):
        changes.append((line.strip(), ''))
    return [change for change in changes if '\\n' not in change[0] + change[1]]


def code_lines(text):
    """(number, line, code, in_body, returns_pointer) for each line with
    code outside preprocessor directives: code is the line blanked, in_body
    tells a line that starts a statement inside a function's body,
    returns_pointer one of a function returning a pointer."""
    blocks = []  # True for a function's body (and all within), False for a scope
    head = ''
    previous = ';'
    returns_pointer = False
    in_directive = False
    for number, (line, code) in enumerate(zip(text.split('\n'), blanked(text).split('\n')), 1):
        directive = in_directive or code.lstrip().startswith('#')
        in_directive = directive and code.rstrip().endswith('\\')
        if directive:
            continue
        if code.strip():
            yield number, line, code, any(blocks) and previous[-1] in ';{}:', returns_pointer
            previous = code.rstrip()
        for char in code:
            if char == '{':
                body = any(blocks) or ('(' in head and not SCOPE.search(head))
                if body and not any(blocks):
                    returns_pointer = bool(POINTER_RESULT.search(head.split('(')[0]))
                blocks.append(body)
            elif char == '}' and blocks:
                blocks.pop()
            head = '' if char in ';{}' else head + char


def library_sources():
    for folder in LIBRARY_FOLDERS:
        for name in sorted(os.listdir(os.path.join(ROOT, folder))):
            if name.endswith(('.h', '.cpp')):
                yield folder + '/' + name


def draw_sample(count, seed):
    """Lines of a mutant list: `count` changes drawn at random among every
    change the operators make of the libraries' code lines."""
    candidates = []
    for path in library_sources():
        with open(os.path.join(ROOT, path), encoding='utf-8') as source:
            text = source.read()
        for number, line, code, in_body, returns_pointer in code_lines(text):
            for original, replacement in line_changes(line, code, in_body, returns_pointer):
                candidates.append('%s:%d: %s ==> %s' % (path, number, original, replacement))
    chosen = random.Random(seed).sample(candidates, count)
    return [line.rstrip() for line in sorted(chosen, key=lambda line: candidates.index(line))]


def run(command, cwd, timeout=None):
    return subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=timeout, check=False).returncode


class Worker:
    def __init__(self, index, jobs):
        self.source = os.path.join(WORK, 'worker-%d' % index, 'src')
        self.build = os.path.join(WORK, 'worker-%d' % index, 'build')
        self.jobs = jobs

    def prepare(self):
        files = subprocess.run(['git', 'ls-files', '-z'], cwd=ROOT, stdout=subprocess.PIPE,
                               check=True).stdout.decode().split('\0')
        for name in filter(None, files):
            source = os.path.join(ROOT, name)
            copy = os.path.join(self.source, name)
            if not os.path.isfile(source):
                continue
            os.makedirs(os.path.dirname(copy), exist_ok=True)
            with open(source, 'rb') as original:
                content = original.read()
            if not os.path.exists(copy) or open(copy, 'rb').read() != content:
                with open(copy, 'wb') as out:
                    out.write(content)
                shutil.copymode(source, copy)
        if run(['cmake', '-S', self.source, '-B', self.build, '-DCMAKE_BUILD_TYPE=Debug',
                '-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON'],
               ROOT) != 0 or not self.build_ok():
            sys.exit('the unmutated tree does not build in %s' % self.build)
        if not self.tests_pass():
            sys.exit('the unmutated tree fails its tests in %s' % self.build)

    def build_ok(self):
        return run(['cmake', '--build', self.build, '-j%d' % self.jobs], ROOT) == 0

    def tests_pass(self):
        try:
            return run(['ctest', '--test-dir', self.build, '-j%d' % self.jobs,
                        '--stop-on-failure', '--timeout', '120', '-E', EXCLUDED_TESTS],
                       ROOT, timeout=1200) == 0
        except subprocess.TimeoutExpired:
            return False

    def try_mutant(self, mutant):
        path = os.path.join(self.source, mutant.path)
        with open(path, encoding='utf-8') as original:
            text = original.read()
        try:
            with open(path, 'w', encoding='utf-8') as out:
                out.write(mutated_text(mutant, text))
            if not self.build_ok():
                return 'stillborn'
            return 'survived' if self.tests_pass() else 'caught'
        finally:
            with open(path, 'w', encoding='utf-8') as out:
                out.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('mutants', nargs='?',
                        default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                             'mutants.txt'))
    parser.add_argument('--workers', type=int, default=2)
    parser.add_argument('--jobs', type=int, default=2, help='build and test jobs per worker')
    parser.add_argument('--only', action='append',
                        help='run only the mutants whose line contains this text (repeatable)')
    parser.add_argument('--sample', type=int, metavar='N',
                        help='print N mutants drawn at random, run nothing')
    parser.add_argument('--seed', type=int, default=0, help='the draw\'s seed')
    options = parser.parse_args()

    if options.sample:
        print('# %d mutants drawn by run.py --sample %d --seed %d' %
              (options.sample, options.sample, options.seed))
        print('\n'.join(draw_sample(options.sample, options.seed)))
        return 0
    mutants = parse(options.mutants)
    # An entry that no longer applies (its code changed) is named and left
    # out, so that the list can be brought up to date.
    applicable = []
    for mutant in mutants:
        with open(os.path.join(ROOT, mutant.path), encoding='utf-8') as source:
            try:
                mutated_text(mutant, source.read())
                applicable.append(mutant)
            except ValueError as stale:
                print('stale     %s' % stale, flush=True)
    mutants = applicable
    if options.only:
        mutants = [m for m in mutants if any(text in str(m) for text in options.only)]

    workers = [Worker(i, options.jobs) for i in range(options.workers)]
    with concurrent.futures.ThreadPoolExecutor(len(workers)) as pool:
        list(pool.map(Worker.prepare, workers))

    started = time.time()
    pending = list(mutants)
    outcomes = {}

    def drain(worker):
        while True:
            try:
                mutant = pending.pop(0)
            except IndexError:
                return
            outcome = worker.try_mutant(mutant)
            outcomes[mutant.number] = outcome
            print('%-9s %s' % (outcome, mutant), flush=True)

    with concurrent.futures.ThreadPoolExecutor(len(workers)) as pool:
        list(pool.map(drain, workers))

    caught = sum(1 for o in outcomes.values() if o == 'caught')
    survived = [m for m in mutants if outcomes[m.number] == 'survived']
    stillborn = sum(1 for o in outcomes.values() if o == 'stillborn')
    scored = caught + len(survived)
    print('\n%d mutants: %d caught, %d survived, %d did not build (%.0f s)'
          % (len(mutants), caught, len(survived), stillborn, time.time() - started))
    if scored:
        print('score: %.1f%% of the mutants that build' % (100.0 * caught / scored))
    for mutant in survived:
        print('survived: %s' % mutant)
    return 1 if survived else 0


if __name__ == '__main__':
    sys.exit(main())
