# Running tavrixctl for the modules of the quentara.tavrix collection.
# Copyright (C) Quentara LLC.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json

# The settings that hold card keys: never shown, never logged.
KEY_FIELDS = ('classicKey', 'ultralightKey', 'plusKey')

# The options that choose the readers and how tavrixctl is run, shared by
# both modules.
READER_CHOICE = dict(
    serial=dict(type='list', elements='str'),
    port=dict(type='str'),
    all=dict(type='bool', default=False),
    wait=dict(type='float'),
    timeout=dict(type='float'),
    simulate=dict(type='list', elements='str'),
    executable=dict(type='path'),
)

# tavrixctl's exit codes.
EXIT_DONE = 0
EXIT_READER_FAILED = 1
EXIT_USAGE = 2
EXIT_NO_READER = 3
EXIT_DIFFERS = 4
EXIT_SIGNALS = {129: 'SIGHUP', 130: 'SIGINT', 143: 'SIGTERM'}


def base_command(module, every_reader_by_default=False):
    """tavrixctl with --json and the options that choose the readers."""
    params = module.params
    executable = params['executable'] or module.get_bin_path('tavrixctl', required=True)
    args = [executable, '--json', '--quiet']
    for serial in params['serial'] or []:
        args += ['--serial', serial]
    if params['port']:
        args += ['--port', params['port']]
    if params['all'] or (every_reader_by_default and not params['serial'] and not params['port']):
        args.append('--all')
    for reader in params['simulate'] or []:
        args += ['--simulate', reader]
    for name in ('wait', 'timeout'):
        if params[name] is not None:
            args += ['--' + name, '%g' % params[name]]
    return args


def run(module, args):
    """Runs tavrixctl (arguments as a list, never through a shell) and returns
    its exit code, its JSON document and its standard error."""
    rc, out, err = module.run_command(args)
    try:
        document = json.loads(out)
        if not isinstance(document, dict) or not isinstance(document.get('readers'), list):
            raise ValueError('no "readers" in the document')
    except ValueError as problem:
        module.fail_json(msg='tavrixctl gave no result (exit code %d): %s' % (rc, (err or str(problem)).strip()),
                         rc=rc, stdout=out, stderr=err)
    return rc, document, err


def label(reader):
    """How a reader is named in messages."""
    return reader.get('serial') or reader.get('path') or 'the reader'


def reasons(readers):
    """'SERIAL: reason' for every reader that failed or was interrupted."""
    return ['%s: %s' % (label(r), r.get('error', r.get('result'))) for r in readers
            if r.get('result') in ('failed', 'interrupted')]


def problem(rc, document, err):
    """The message for an exit code other than done, or None."""
    readers = document.get('readers', [])
    why = document.get('error') or '; '.join(reasons(readers)) or (err or '').strip()
    if rc in (EXIT_DONE, EXIT_DIFFERS):
        return None
    if rc == EXIT_READER_FAILED:
        return 'TAVRIX reader failed: %s' % why
    if rc == EXIT_USAGE:
        return 'tavrixctl refused the task, no reader was touched: %s' % why
    if rc == EXIT_NO_READER:
        return 'No TAVRIX reader was used: %s' % why
    if rc in EXIT_SIGNALS:
        return 'tavrixctl was interrupted (%s): %s' % (EXIT_SIGNALS[rc], why)
    return 'tavrixctl ended with exit code %d: %s' % (rc, why)
