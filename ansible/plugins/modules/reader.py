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
  - In diff mode it returns each reader's settings before and after. A card key never shows its value,
    it is "(hidden)" before and "(hidden, changes)" after when the task changes it.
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
      - The settings, as the C(settings) object of a settings file. They reach tavrixctl as a settings
        file on its standard input (C(tavrixctl apply -)), never on its command line or on the disk.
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
        (C(from)) instead of "(hidden)". The keys a reader would get, from C(src) or C(settings), never
        show, whatever this says.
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
      - Each reader's fields that change, before and after; a card key shows as "(hidden)" before and
        "(hidden, changes)" after, never with its value.
notes:
  - Backups go to C($XDG_STATE_HOME/tavrixcfg/backups) (C(~/.local/state/tavrixcfg/backups)) of the
    user the task runs as; C(tavrixctl --serial SERIAL apply BACKUP) restores a reader, and they are
    never removed by the module.
  - A reader whose firmware version tavrixctl does not know is read but not written, which fails it.
  - Readers that share a serial number are named in C(msg), warnings and the diff by where they are
    plugged in (C(readers[].place), else the device path), for example C(A1B2C3 at 1-1.4).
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
      returned: always
      sample: A1B2C3
    transport:
      description: C(hid) or C(cdc-at).
      type: str
      returned: always
      sample: hid
    firmware:
      description: The firmware version as the reader reports it.
      type: str
      returned: always
      sample: 2.9m
    place:
      description:
        - Where the reader is plugged in, the USB port path (C(1-1.4)), else its HID device or serial port,
          when tavrixctl gives it.
      type: str
      returned: when tavrixctl names it
      sample: 1-1.4
    alsoOver:
      description: The other transport of a combined-interface reader that is attached over both.
      type: str
      returned: when the reader is attached over both transports
      sample: cdc-at
    result:
      description:
        - C(ok) (written), C(unchanged) (nothing differed, nothing written), C(differs) (check mode),
          C(failed) or C(interrupted) (the C(timeout) or a signal came before its write began; nothing
          written).
      type: str
      returned: always
      sample: ok
    changed:
      description:
        - The fields written; in check mode those that would be; for a failed write those the reader
          acknowledged.
      type: list
      elements: str
      returned: always
      sample: [gain, buzzer]
    written:
      description: The reader acknowledged its save.
      type: bool
      returned: when not in check mode
    error:
      description: Why the reader failed or was interrupted.
      type: str
      returned: when the reader failed or was interrupted
      sample: The device is not responding
    differences:
      description:
        - In check mode, C([{field, from, to}]) for each field that differs (keys "(hidden)"; with
          C(with_keys) the reader's key in C(from)).
      type: list
      elements: dict
      returned: in check mode
      sample: [{"field": "gain", "from": 30, "to": 40}, {"field": "classicKey", "from": "(hidden)", "to": "(hidden)"}]
    settings:
      description:
        - In check mode, the settings the reader would get, as the C(settings) object of a settings file;
          card keys "(hidden)".
      type: dict
      returned: in check mode
      sample: {"gain": 40, "buzzer": false}
    skipped:
      description: With C(skip_unsupported), C([{field, reason}]) for each field left out.
      type: list
      elements: dict
      returned: when fields were left out
    warnings:
      description: What to look at, for example a file saved from another reader.
      type: list
      elements: str
      returned: when there is something to look at
      sample: [the file was saved from the reader OTHER]
    backup:
      description: The backup saved before the reader was written.
      type: str
      returned: when a backup was saved
      sample: /root/.local/state/tavrixcfg/backups/A1B2C3-20260101T120000Z.json
backups:
  description: The paths of the backups saved, also when a reader failed.
  returned: always
  type: list
  elements: str
diff:
  description:
    - In diff mode, one entry per reader that differs, with C(before) and C(after) holding the fields
      that change; a card key is "(hidden)" before (the reader's key with C(with_keys)) and
      "(hidden, changes)" after.
  returned: when diff mode is on
  type: list
  elements: dict
  sample: [{"before_header": "A1B2C3 (hid 2.9m)", "after_header": "A1B2C3 (hid 2.9m)",
            "before": {"gain": 30, "classicKey": "(hidden)"}, "after": {"gain": 40, "classicKey": "(hidden, changes)"}}]
msg:
  description: What happened, or why the task failed (the readers and their reasons).
  returned: always
  type: str
  sample: "2 readers: 1 written, 1 unchanged"
rc:
  description:
    - tavrixctl's exit code (see tavrixctl(1)), 130 when the C(timeout) interrupted it.
  returned: when the task failed
  type: int
  sample: 1
stderr:
  description: What tavrixctl printed on standard error.
  returned: when the task failed
  type: str
stdout:
  description: What tavrixctl printed on standard output when it was not its JSON document.
  returned: when tavrixctl gave no result
  type: str
'''

import json

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.quentara.tavrix.plugins.module_utils.tavrixctl import (
    HIDDEN,
    HIDDEN_CHANGES,
    KEY_FIELDS,
    READER_CHOICE,
    base_command,
    labels,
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


def settings_document(settings):
    """The settings as a settings file, for tavrixctl's standard input: the
    card keys in it never reach a command line or a file."""
    return json.dumps({
        'format': 'tavrix-reader-settings',
        'formatVersion': 1,
        'savedBy': 'Ansible quentara.tavrix.reader',
        'settings': dict((name, value) for name, value in settings.items() if value is not None),
    })


def hide_new_keys(readers):
    """The card keys a reader would get are never shown, with_keys or not: in
    differences and settings they read (hidden)."""
    for reader in readers:
        for difference in reader.get('differences') or []:
            if difference.get('field') in KEY_FIELDS:
                difference['to'] = HIDDEN
        settings = reader.get('settings')
        if isinstance(settings, dict):
            for field in KEY_FIELDS:
                if field in settings:
                    settings[field] = HIDDEN
    return readers


def reader_key(reader):
    return (reader.get('serial'), reader.get('transport'), reader.get('place'))


def reader_diffs(readers, only=None):
    """Before and after of each reader whose settings differ; with only, of
    the readers in it (by serial number, transport and place), their fields in
    it. A card key that changes is (hidden, changes) after, never its value."""
    diffs = []
    for name, reader in zip(labels(readers), readers):
        differences = reader.get('differences') or []
        if only is not None:
            fields = only.get(reader_key(reader), ())
            differences = [d for d in differences if d['field'] in fields]
        if not differences:
            continue
        header = '%s (%s %s)' % (name, reader.get('transport', ''), reader.get('firmware', ''))
        diffs.append(dict(
            before_header=header,
            after_header=header,
            before=dict((d['field'], d['from']) for d in differences),
            after=dict((d['field'], HIDDEN_CHANGES if d['field'] in KEY_FIELDS else d['to'])
                       for d in differences),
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
    for name, reader in zip(labels(readers), readers):
        for warning in reader.get('warnings') or []:
            module.warn('%s: %s' % (name, warning))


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

    # Settings given in the task go to tavrixctl's standard input ("-").
    path = params['src']
    data = None
    if params['settings'] is not None:
        path = '-'
        data = settings_document(params['settings'])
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
        checked = run(module, diff_args, data)
        planned = hide_new_keys(checked.readers)
        if module.check_mode:
            warn(module, planned)
            result.update(readers=planned)
            if module._diff:
                result['diff'] = reader_diffs(planned)
            message = problem(module, checked)
            if message:
                module.fail_json(msg=message, rc=checked.rc, stderr=checked.err, **result)
            result.update(changed=any(r.get('result') == 'differs' for r in planned),
                          msg=summary(planned, True))
            module.exit_json(**result)

    apply_args = base + ([] if params['backup'] else ['--no-backup']) + ['apply', path]
    applied = run(module, apply_args, data)
    readers = applied.readers
    result.update(readers=readers,
                  backups=[r['backup'] for r in readers if r.get('backup')],
                  changed=any(got_settings(r) for r in readers))
    if module._diff:
        # The readers apply wrote, with the fields it wrote.
        written = dict((reader_key(r), r.get('changed')) for r in readers if got_settings(r))
        result['diff'] = reader_diffs(planned, written)
    warn(module, readers)
    message = problem(module, applied)
    if message:
        module.fail_json(msg=message, rc=applied.rc, stderr=applied.err, **result)
    result['msg'] = summary(readers, False)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
