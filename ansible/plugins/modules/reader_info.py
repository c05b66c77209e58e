# Copyright (C) Quentara LLC.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
module: reader_info
short_description: The attached TAVRIX RFID readers and their settings
description:
  - Lists the TAVRIX USB RFID readers attached to the managed host (C(tavrixctl list)) and reads the
    settings of each (C(tavrixctl show)), for facts and reports. It changes nothing.
  - The card keys are never read into the result.
  - Without C(serial), C(port) or C(all) every attached reader is taken; none attached gives an empty
    C(readers). A reader that cannot be read is returned with C(result) C(failed) and its C(error), and
    a warning.
version_added: 1.4.0
author:
  - Quentara LLC (@quentara)
extends_documentation_fragment:
  - quentara.tavrix.reader_choice
attributes:
  check_mode:
    description: Can run in check_mode and return changed status prediction without modifying target.
    support: full
    details:
      - The module only reads the readers, in check mode as otherwise.
  diff_mode:
    description: Will return details on what has changed (or possibly needs changing in check_mode), when in diff mode.
    support: none
seealso:
  - module: quentara.tavrix.reader
'''

EXAMPLES = r'''
- name: What the till's readers hold
  quentara.tavrix.reader_info:
  register: tavrix

- name: One line per reader
  ansible.builtin.debug:
    msg: "{{ item.serial }} {{ item.firmware }} gain={{ item.settings.gain | default('-') }}"
  loop: "{{ tavrix.readers }}"

- name: The readers whose buzzer is on
  ansible.builtin.debug:
    msg: "{{ tavrix.readers | selectattr('settings.buzzer', 'defined')
             | selectattr('settings.buzzer') | map(attribute='serial') | list }}"
'''

RETURN = r'''
readers:
  description: One entry per reader, in the order tavrixctl lists them.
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
    path:
      description: The HID device path or serial port the reader was taken over.
      type: str
      sample: /dev/ttyACM0
    alsoOver:
      description: The other transport of a combined-interface reader, when it is attached over both.
      type: str
      returned: when the reader is attached over both transports
      sample: cdc-at
    alsoPath:
      description: Where the reader is attached over that other transport.
      type: str
      returned: when the reader is attached over both transports
      sample: /dev/ttyACM0
    place:
      description:
        - Where the reader is plugged in, the USB port path (C(1-1.4)), else its HID device or serial port,
          when tavrixctl gives it.
      type: str
      returned: when tavrixctl names it
      sample: 1-1.4
    firmware:
      description: The firmware version as the reader reports it.
      type: str
      sample: 2.9m
    result:
      description: C(ok), C(failed) when the reader could not be read, or C(interrupted) by the C(timeout).
      type: str
    error:
      description: Why the reader could not be read.
      type: str
    settings:
      description:
        - The reader's settings, as the C(settings) object of a settings file, without the card keys;
          only the fields this reader has.
      type: dict
      sample: {"led": true, "buzzer": false, "gain": 40, "scanMode": "automatic", "formatLine": "%U"}
msg:
  description: How many readers were found, or why none was.
  returned: always
  type: str
  sample: 2 readers
rc:
  description:
    - tavrixctl's exit code (see tavrixctl(1)), 130 when the C(timeout) interrupted it.
  returned: when the task failed
  type: int
  sample: 3
stderr:
  description: What tavrixctl printed on standard error.
  returned: when the task failed
  type: str
stdout:
  description: What tavrixctl printed on standard output when it was not its JSON document.
  returned: when tavrixctl gave no result
  type: str
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.quentara.tavrix.plugins.module_utils.tavrixctl import (
    EXIT_NO_READER,
    EXIT_READER_FAILED,
    KEY_FIELDS,
    READER_CHOICE,
    base_command,
    labels,
    problem,
    run,
)


def main():
    module = AnsibleModule(
        argument_spec=dict(READER_CHOICE),
        supports_check_mode=True,
    )
    chosen = bool(module.params['serial'] or module.params['port'])
    base = base_command(module, every_reader_by_default=True)

    # Where each reader is attached: list names the paths.
    listing = base_command(module)
    listing = [arg for arg in listing if arg != '--all'] + ['list']
    listed = run(module, listing)
    message = problem(module, listed)
    if message:
        module.fail_json(msg=message, rc=listed.rc, stderr=listed.err, readers=[])
    # By serial number and transport, and where tavrixctl names it, the place
    # (readers may share a serial number).
    paths = dict(((r.get('serial'), r.get('transport'), r.get('place')), r) for r in listed.readers)

    shown = run(module, base + ['show'])
    readers = shown.readers
    if shown.rc == EXIT_NO_READER and not chosen:
        module.exit_json(changed=False, readers=[], msg=shown.document.get('error') or 'No reader is attached.')
    message = problem(module, shown)
    if message and shown.rc != EXIT_READER_FAILED:
        module.fail_json(msg=message, rc=shown.rc, stderr=shown.err, readers=readers)

    found = []
    for reader in readers:
        attached = paths.get((reader.get('serial'), reader.get('transport'), reader.get('place')), {})
        entry = dict((name, reader[name]) for name in ('serial', 'transport', 'firmware', 'result', 'error')
                     if name in reader)
        entry['path'] = attached.get('path', module.params['port'] or '')
        for name in ('place', 'alsoOver', 'alsoPath'):
            if name in reader or name in attached:
                entry[name] = reader.get(name, attached.get(name))
        settings = dict(reader.get('settings') or {})
        for field in KEY_FIELDS:
            settings.pop(field, None)
        entry['settings'] = settings
        found.append(entry)
    for name, entry in zip(labels(found), found):
        if entry.get('result') == 'failed':
            module.warn('%s: %s' % (name, entry.get('error')))
    module.exit_json(changed=False, readers=found,
                     msg='%d reader%s' % (len(found), '' if len(found) == 1 else 's'))


if __name__ == '__main__':
    main()
