#!/usr/bin/env python3
"""Checks the committed translation catalogue against the sources.

Runs the extractor (lupdate, with the options of the update_translations
target) on a copy of the catalogue in a temporary folder and fails when

  - the copy differs from the committed file: a text in the code is missing
    from the catalogue, the catalogue holds a text the code no longer has,
    or the file was edited into a shape the extractor does not write; or
  - an entry has no finished Korean: marked unfinished, or empty; or
  - a source names the context of a translation with a variable
    (QCoreApplication::translate(context, …)): the extractor cannot see such a
    text, and updating the catalogue would drop its translation.

The committed file is never written. Every failure names the texts and the
command that brings the catalogue up to date.

Usage: check-catalogue.py --cmake CMAKE --lupdate LUPDATE
                          --project-generator GenerateLUpdateProject.cmake
                          --project PROJECT.cmake --catalogue FILE.ts
                          [--update-command TEXT] -- LUPDATE_OPTIONS...
"""

import argparse
import difflib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def entries(path):
    """(context, source, comment) -> (state, [translations]) of a TS file."""
    result = {}
    for context in ET.parse(path).getroot().iter('context'):
        name = context.findtext('name') or ''
        for message in context.iter('message'):
            key = (name, message.findtext('source') or '', message.findtext('comment') or '')
            translation = message.find('translation')
            if translation is None:
                result[key] = ('missing', [])
                continue
            forms = [form.text or '' for form in translation.iter('numerusform')]
            if message.get('numerus') != 'yes':
                forms = [translation.text or '']
            result[key] = (translation.get('type') or 'finished', forms)
    return result


def describe(key):
    context, source, comment = key
    text = f'{context}: "{source}"'
    if comment:
        text += f' ({comment})'
    return text


def unfinished(catalogue):
    found = []
    for key, (state, forms) in catalogue.items():
        if state in ('obsolete', 'vanished'):
            continue
        if state != 'finished' or not forms or any(not form.strip() for form in forms):
            found.append(key)
    return sorted(found)


# A translate call or marker whose first argument (the context) is not a
# string literal. Line comments are removed before the search.
VARIABLE_CONTEXT = re.compile(
    r'\b(?:QCoreApplication::translate|QT_TRANSLATE_NOOP3?|QT_TRANSLATE_N_NOOP3?)\s*\(\s*(?!["\s])')


def variable_contexts(sources):
    found = []
    for path in sources:
        with open(path, encoding='utf-8', errors='replace') as f:
            text = f.read()
        code = re.sub(r'//[^\n]*', lambda m: ' ' * len(m.group(0)), text)
        for match in VARIABLE_CONTEXT.finditer(code):
            line = code.count('\n', 0, match.start()) + 1
            found.append(f'{path}:{line}: {text.splitlines()[line - 1].strip()}')
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--cmake', required=True)
    parser.add_argument('--lupdate', required=True)
    parser.add_argument('--project-generator', required=True)
    parser.add_argument('--project', required=True)
    parser.add_argument('--catalogue', required=True)
    parser.add_argument('--update-command', default='cmake --build build --target update_translations')
    parser.add_argument('options', nargs='*')
    args = parser.parse_args()

    if not os.path.exists(args.project):
        print(f'check-catalogue: {args.project} is missing: configure the build first', file=sys.stderr)
        return 2

    update_hint = (f'Update the catalogue with\n    {args.update_command}\n'
                   f'then write the Korean of every entry marked unfinished in {args.catalogue} '
                   f'(remove type="unfinished"), and commit the file.')

    with tempfile.TemporaryDirectory(prefix='translations-catalogue-') as folder:
        copy = os.path.join(folder, os.path.basename(args.catalogue))
        shutil.copyfile(args.catalogue, copy)
        project = os.path.join(folder, 'project.json')
        subprocess.run([args.cmake, f'-DIN_FILE={args.project}', f'-DOUT_FILE={project}',
                        '-P', args.project_generator], check=True)
        # -ts points the extractor at the copy instead of the project's catalogue.
        run = subprocess.run([args.lupdate, '-project', project, *args.options, '-ts', copy],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0:
            print(run.stdout)
            print(f'check-catalogue: lupdate failed with status {run.returncode}', file=sys.stderr)
            return 1

        with open(args.catalogue, 'rb') as f:
            committed_bytes = f.read()
        with open(copy, 'rb') as f:
            extracted_bytes = f.read()
        committed = entries(args.catalogue)
        extracted = entries(copy)

        failed = False
        if committed_bytes != extracted_bytes:
            failed = True
            print(f'FAIL: {args.catalogue} is not what the extractor makes of the sources.')
            added = sorted(set(extracted) - set(committed))
            removed = sorted(set(committed) - set(extracted))
            if added:
                print('Texts in the code that the catalogue lacks:')
                for key in added:
                    print(f'    {describe(key)}')
            if removed:
                print('Texts in the catalogue that the code no longer has (they would be dropped):')
                for key in removed:
                    print(f'    {describe(key)}')
            if not added and not removed:
                print('The same texts, written differently (edited by hand?); the first differences:')
                lines = difflib.unified_diff(committed_bytes.decode('utf-8', 'replace').splitlines(),
                                             extracted_bytes.decode('utf-8', 'replace').splitlines(),
                                             'committed', 'extracted', lineterm='', n=1)
                for number, line in enumerate(lines):
                    if number == 40:
                        print('    …')
                        break
                    print(f'    {line}')

        with open(project, encoding='utf-8') as f:
            sources = json.load(f)['sources']
        hidden = variable_contexts(sources)
        if hidden:
            failed = True
            print('FAIL: translations whose context is a variable; the extractor cannot see them, so '
                  'updating the catalogue would drop their Korean. Write the context as a literal '
                  '(QCoreApplication::translate("Context", "Text"), or QT_TRANSLATE_NOOP where a text is '
                  'chosen at run time):')
            for place in hidden:
                print(f'    {place}')

        missing = unfinished(extracted)
        if missing:
            failed = True
            print('FAIL: texts without their Korean translation (unfinished or empty):')
            for key in missing:
                print(f'    {describe(key)}')

        if failed:
            if hidden:
                print('Write those contexts as literals first: updating the catalogue before would drop '
                      'their Korean.')
            print(update_hint)
            return 1
    print(f'{args.catalogue}: up to date, {len(committed)} texts, every one translated.')
    return 0


if __name__ == '__main__':
    sys.exit(main())
