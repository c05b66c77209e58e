# Copyright (C) Quentara LLC.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
module: reader
short_description: TAVRIX RFID readers carry the given settings
description:
  - Puts a settings file's settings on TAVRIX USB RFID readers with C(tavrixctl apply), the way the
    TAVRIX Config window writes them; only readers whose settings differ are written.
  - Each reader is read, backed up (keys included, readable by the task's user alone), written only when
    something differs, and read back to verify.
  - In check mode it runs C(tavrixctl diff) and reports what would change, writing nothing.
  - In diff mode it returns each reader's settings before and after (card keys masked).
  - A reader that fails fails the task, with the readers and their reasons in C(msg); the other readers
    are still written, and C(readers) and C(backups) are returned either way.
version_added: 1.4.0
author:
  - Quentara LLC (@quentara)
extends_documentation_fragment:
  - quentara.tavrix.reader_choice
options:
  src:
    description:
      - A settings file on the managed host, as the window or C(tavrixctl export) saves it.
      - A field the file does not hold is left as each reader has it.
      - Exactly one of C(src) and C(settings) is needed.
    type: path
  settings:
    description:
      - The settings, as the C(settings) object of a settings file. They are written to a temporary file
        readable by the task's user alone (mode 0600), which is removed afterwards.
      - A field not given is left as each reader has it.
      - The values of the card keys never appear in the task's output or logs.
      - Ranges are checked by tavrixctl (C(gain) 18-48, C(scanIntervalMs) 0-65535, C(outputBlock) 0-255,
        the format line at most 58 Latin-1 characters without control characters).
    type: dict
    suboptions:
      led:
        description: LED indication on.
        type: bool
      buzzer:
        description: Buzzer on.
        type: bool
      rf125kHz:
        description: The 125 kHz (EM) front end on.
        type: bool
      rf13MHz:
        description: The 13.56 MHz front end on.
        type: bool
      gain:
        description: The 13.56 MHz receiver gain, 18 to 48.
        type: int
      scanMode:
        description: The scanning mode.
        type: str
        choices: [automatic, manual]
      scanIntervalMs:
        description: The scan interval in milliseconds, 0 to 65535.
        type: int
      interface:
        description:
          - The USB interface the reader presents. Over HID it cannot be read back, so it is written, and
            the task reports C(changed), every time it is given.
        type: str
        choices: [hid, cdc]
      keyboard:
        description: Keyboard output of a combined interface.
        type: str
        choices: [enabled, blocked]
      classicKeyType:
        description: The Mifare Classic key is used as key A or key B.
        type: str
        choices: [A, B]
      classicKey:
        description: The Mifare Classic key, 12 hex digits.
        type: str
      ultralightKey:
        description: The Mifare Ultralight / NTAG key, 8 hex digits.
        type: str
      plusKey:
        description: The Mifare Plus key, 32 hex digits.
        type: str
      capitalize:
        description: Output in capital letters.
        type: bool
      outputSource:
        description: Output the card's UID or a data block (firmware 1.0 and 1.1).
        type: str
        choices: [uid, block]
      outputBlock:
        description: The data block to output, 0 to 255 (firmware 1.0 and 1.1).
        type: int
      appendReturn:
        description: Enter after each card (firmware 1.0 and 1.1).
        type: bool
      appendSak:
        description: Append the card's SAK (firmware 1.0 and 1.1).
        type: bool
      formatLine:
        description: The output format line.
        type: str
  with_keys:
    description:
      - Show the readers' current card keys in the diff (C(before)) and in C(readers[].differences)
        instead of C((hidden)). The keys given in C(settings) are masked whatever this says.
    type: bool
    default: false
  skip_unsupported:
    description:
      - Leave out the fields a reader does not have instead of failing that reader
        (C(tavrixctl --skip-unsupported)); C(readers[].skipped) lists them.
    type: bool
    default: false
  backup:
    description:
      - Save each reader's settings before writing it (C(readers[].backup), C(backups)). With C(false)
        tavrixctl writes without a backup (C(--no-backup)).
    type: bool
    default: true
attributes:
  check_mode:
    description: Can run in check_mode and return changed status prediction without modifying target.
    support: full
    details:
      - Runs C(tavrixctl diff), which reads the readers and writes nothing.
  diff_mode:
    description: Will return details on what has changed (or possibly needs changing in check_mode), when in diff mode.
    support: full
    details:
      - Each reader's fields that change, before and after (card keys masked).
notes:
  - Backups go to C($XDG_STATE_HOME/tavrixcfg/backups) (C(~/.local/state/tavrixcfg/backups)) of the
    user the task runs as; C(tavrixctl --serial SERIAL apply BACKUP) restores a reader, and they are
    never removed by the module.
  - A reader whose firmware version tavrixctl does not know is read but not written, which fails it.
  - The manual page tavrixctl(1) describes the settings file, the results and the exit codes.
seealso:
  - module: quentara.tavrix.reader_info
'''

EXAMPLES = r'''
- name: Every reader of the till carries the site settings
  quentara.tavrix.reader:
    src: /etc/tavrix/golden.json
    all: true

- name: One reader, settings given here (the key never shows in the output)
  quentara.tavrix.reader:
    serial: [A1B2C3]
    settings:
      buzzer: false
      gain: 40
      scanMode: automatic
      classicKey: "{{ vault_tavrix_classic_key }}"

- name: Readers lacking some fields get the rest; wait for them to be plugged in
  quentara.tavrix.reader:
    src: /etc/tavrix/golden.json
    all: true
    skip_unsupported: true
    wait: 30

- name: Try it without a reader (a simulated one that keeps its settings in a file)
  quentara.tavrix.reader:
    simulate: ["hid:2.9m:DEMO01,state=/tmp/demo01.json"]
    settings:
      gain: 40
'''

RETURN = r'''
changed:
  description:
    - Whether any reader got any setting; in check mode, whether any reader's settings differ.
  returned: always
  type: bool
readers:
  description:
    - One entry per reader, as C(tavrixctl --json) gives it (see tavrixctl(1)).
  returned: always
  type: list
  elements: dict
  contains:
    serial:
      description: The reader's serial number.
      type: str
      sample: A1B2C3
    transport:
      description: C(hid) or C(cdc-at).
      type: str
    firmware:
      description: The firmware version as the reader reports it.
      type: str
      sample: 2.9m
    result:
      description:
        - C(ok) (written), C(unchanged) (nothing differed, nothing written), C(differs) (check mode),
          C(failed) or C(interrupted).
      type: str
    changed:
      description:
        - The fields written; in check mode those that would be; for a failed write those the reader
          acknowledged.
      type: list
      elements: str
      sample: [gain, buzzer]
    written:
      description: The reader acknowledged its save (not in check mode).
      type: bool
    error:
      description: Why the reader failed.
      type: str
      sample: The device is not responding
    differences:
      description:
        - In check mode, C([{field, from, to}]) for each field that differs (keys C((hidden))).
      type: list
      elements: dict
    skipped:
      description: With C(skip_unsupported), C([{field, reason}]) for each field left out.
      type: list
      elements: dict
    warnings:
      description: What to look at, for example a file saved from another reader.
      type: list
      elements: str
    backup:
      description: The backup saved before the reader was written.
      type: str
      sample: /root/.local/state/tavrixcfg/backups/A1B2C3-20260101T120000Z.json
backups:
  description: The paths of the backups saved, also when a reader failed.
  returned: always
  type: list
  elements: str
diff:
  description:
    - In diff mode, one entry per reader that differs, with C(before) and C(after) holding the fields
      that change (keys masked).
  returned: when diff mode is on
  type: list
  elements: dict
msg:
  description: What happened, or why the task failed (the readers and their reasons).
  returned: always
  type: str
  sample: "2 readers: 1 written, 1 unchanged"
'''

import json
import os
import tempfile

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.quentara.tavrix.plugins.module_utils.tavrixctl import (
    KEY_FIELDS,
    READER_CHOICE,
    base_command,
    label,
    problem,
    run,
)

SETTINGS_OPTIONS = dict(
    led=dict(type='bool'),
    buzzer=dict(type='bool'),
    rf125kHz=dict(type='bool'),
    rf13MHz=dict(type='bool'),
    gain=dict(type='int'),
    scanMode=dict(type='str', choices=['automatic', 'manual']),
    scanIntervalMs=dict(type='int'),
    interface=dict(type='str', choices=['hid', 'cdc']),
    keyboard=dict(type='str', choices=['enabled', 'blocked']),
    classicKeyType=dict(type='str', choices=['A', 'B']),
    classicKey=dict(type='str', no_log=True),
    ultralightKey=dict(type='str', no_log=True),
    plusKey=dict(type='str', no_log=True),
    capitalize=dict(type='bool'),
    outputSource=dict(type='str', choices=['uid', 'block']),
    outputBlock=dict(type='int'),
    appendReturn=dict(type='bool'),
    appendSak=dict(type='bool'),
    formatLine=dict(type='str'),
)


def settings_file(module, settings):
    """The settings as a settings file in the module's private temporary
    directory, readable by the task's user alone."""
    document = {
        'format': 'tavrix-reader-settings',
        'formatVersion': 1,
        'savedBy': 'Ansible quentara.tavrix.reader',
        'settings': dict((name, value) for name, value in settings.items() if value is not None),
    }
    handle, path = tempfile.mkstemp(prefix='tavrix-', suffix='.json', dir=module.tmpdir)
    try:
        os.fchmod(handle, 0o600)
        os.write(handle, json.dumps(document).encode('utf-8'))
    finally:
        os.close(handle)
    return path


def reader_key(reader):
    return (reader.get('serial'), reader.get('transport'))


def reader_diffs(readers, only=None):
    """Before and after of each reader whose settings differ; with only, of
    the readers in it (by serial number and transport), their fields in it."""
    diffs = []
    for reader in readers:
        differences = reader.get('differences') or []
        if only is not None:
            fields = only.get(reader_key(reader), ())
            differences = [d for d in differences if d['field'] in fields]
        if not differences:
            continue
        header = '%s (%s %s)' % (label(reader), reader.get('transport', ''), reader.get('firmware', ''))
        diffs.append(dict(
            before_header=header,
            after_header=header,
            before=dict((d['field'], d['from']) for d in differences),
            after=dict((d['field'], d['to']) for d in differences),
        ))
    return diffs


def got_settings(reader):
    """A reader that was written, or a failed one that acknowledged fields."""
    return bool(reader.get('changed')) and reader.get('result') in ('ok', 'failed')


def summary(readers, check_mode):
    counts = {}
    for reader in readers:
        counts[reader.get('result')] = counts.get(reader.get('result'), 0) + 1
    words = {'ok': 'written', 'differs': 'would be written'}
    parts = ['%d %s' % (counts[result], words.get(result, result)) for result in sorted(counts)]
    return '%d reader%s%s: %s' % (len(readers), '' if len(readers) == 1 else 's',
                                  ' (check mode)' if check_mode else '', ', '.join(parts))


def warn(module, readers):
    """What tavrixctl says to look at, such as a file saved from another
    reader, as the task's warnings."""
    for reader in readers:
        for warning in reader.get('warnings') or []:
            module.warn('%s: %s' % (label(reader), warning))


def main():
    argument_spec = dict(
        src=dict(type='path'),
        settings=dict(type='dict', options=SETTINGS_OPTIONS),
        with_keys=dict(type='bool', default=False),
        skip_unsupported=dict(type='bool', default=False),
        backup=dict(type='bool', default=True),
    )
    argument_spec.update(READER_CHOICE)
    module = AnsibleModule(
        argument_spec=argument_spec,
        mutually_exclusive=[('src', 'settings')],
        required_one_of=[('src', 'settings')],
        supports_check_mode=True,
    )
    params = module.params
    # The keys given are masked in any case tavrixctl may write them.
    for field in KEY_FIELDS:
        value = (params['settings'] or {}).get(field)
        if value:
            module.no_log_values.update([value, value.upper(), value.lower()])

    path = params['src']
    temporary = None
    if params['settings'] is not None:
        temporary = path = settings_file(module, params['settings'])
    try:
        base = base_command(module)
        if params['skip_unsupported']:
            base.append('--skip-unsupported')
        diff_args = base + (['--with-keys'] if params['with_keys'] else []) + ['diff', path]
        result = dict(changed=False, readers=[], backups=[])
        # diff: what would change, for check mode, and for diff mode the
        # settings before and after (apply then says which readers it wrote
        # and how each ended).
        planned = []
        if module.check_mode or module._diff:
            rc, document, err = run(module, diff_args)
            planned = document['readers']
            if module.check_mode:
                warn(module, planned)
                result.update(readers=planned)
                if module._diff:
                    result['diff'] = reader_diffs(planned)
                message = problem(rc, document, err)
                if message:
                    module.fail_json(msg=message, rc=rc, stderr=err, **result)
                result.update(changed=any(r.get('result') == 'differs' for r in planned),
                              msg=summary(planned, True))
                module.exit_json(**result)

        apply_args = base + ([] if params['backup'] else ['--no-backup']) + ['apply', path]
        rc, document, err = run(module, apply_args)
        readers = document['readers']
        result.update(readers=readers,
                      backups=[r['backup'] for r in readers if r.get('backup')],
                      changed=any(got_settings(r) for r in readers))
        if module._diff:
            # The readers apply wrote, with the fields it wrote.
            written = dict((reader_key(r), r.get('changed')) for r in readers if got_settings(r))
            result['diff'] = reader_diffs(planned, written)
        warn(module, readers)
        message = problem(rc, document, err)
        if message:
            module.fail_json(msg=message, rc=rc, stderr=err, **result)
        result['msg'] = summary(readers, False)
        module.exit_json(**result)
    finally:
        if temporary and os.path.exists(temporary):
            os.unlink(temporary)


if __name__ == '__main__':
    main()
