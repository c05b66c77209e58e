# Running tavrixctl for the modules of the quentara.tavrix collection.
# Copyright (C) Quentara LLC.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import signal
import threading

# The settings that hold card keys: never shown, never logged.
KEY_FIELDS = ('classicKey', 'ultralightKey', 'plusKey')

# What a card key shows as: tavrixctl's word for a key it does not show, and
# the module's for a key the task changes.
HIDDEN = '(hidden)'
HIDDEN_CHANGES = '(hidden, changes)'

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


def seconds(value):
    """A number of seconds as tavrixctl reads it: 1000000 and 0.25, never
    1e+06."""
    if float(value).is_integer():
        return '%d' % value
    return ('%.6f' % value).rstrip('0').rstrip('.')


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
    if params['wait'] is not None:
        args += ['--wait', seconds(params['wait'])]
    return args


class Run(object):
    """One run of tavrixctl: its exit code, its JSON document, its standard
    error, and whether the module's timeout interrupted it."""

    def __init__(self, rc, document, err, timed_out):
        self.rc = rc
        self.document = document
        self.err = err
        self.timed_out = timed_out
        self.readers = document['readers']


def run(module, args, data=None):
    """Runs tavrixctl (arguments as a list, never through a shell; data, such
    as a settings file with card keys, on its standard input) and returns the
    Run.

    With the option timeout, tavrixctl is interrupted as Ctrl-C does (SIGINT)
    once it has run that long after the wait for the readers: a reader whose
    write has begun finishes it, the others end "interrupted", and tavrixctl
    reports them. The module waits for that report, so the task never ends
    while tavrixctl goes on writing."""
    params = module.params
    timers = []
    interrupted = []

    def interrupt(process):
        if process.poll() is None:
            interrupted.append(True)
            process.send_signal(signal.SIGINT)

    def watch(process):
        if params.get('timeout') is not None:
            timer = threading.Timer((params.get('wait') or 0) + params['timeout'], interrupt, [process])
            timer.daemon = True
            timers.append(timer)
            timer.start()

    try:
        rc, out, err = module.run_command(args, data=data, binary_data=True, before_communicate_callback=watch)
    finally:
        for timer in timers:
            timer.cancel()
    try:
        document = json.loads(out)
        if not isinstance(document, dict) or not isinstance(document.get('readers'), list):
            raise ValueError('no "readers" in the document')
    except ValueError as problem:
        module.fail_json(msg='%stavrixctl gave no result (exit code %d): %s'
                         % (timeout_note(module) if interrupted else '', rc, (err or str(problem)).strip()),
                         rc=rc, stdout=out, stderr=err)
    return Run(rc, document, err, bool(interrupted))


def timeout_note(module):
    return 'The timeout of %s s ran out; ' % seconds(module.params['timeout'])


def labels(readers):
    """How each reader is named in messages and diff headers: its serial
    number, and where several readers share it, where each is plugged in (the
    USB port path tavrixctl gives as "place", else its device path, else its
    place in the list)."""
    counts = {}
    for reader in readers:
        serial = reader.get('serial') or ''
        counts[serial] = counts.get(serial, 0) + 1
    names = []
    seen = {}
    for reader in readers:
        serial = reader.get('serial') or ''
        seen[serial] = seen.get(serial, 0) + 1
        where = reader.get('place') or reader.get('path')
        if serial and counts[serial] == 1:
            names.append(serial)
        elif where:
            names.append('%s at %s' % (serial or 'the reader', where))
        elif serial:
            names.append('%s #%d' % (serial, seen[serial]))
        else:
            names.append('the reader' if counts[serial] == 1 else 'the reader #%d' % seen[serial])
    return names


def reasons(readers):
    """'SERIAL: reason' for every reader that failed or was interrupted."""
    return ['%s: %s' % (name, r.get('error', r.get('result'))) for name, r in zip(labels(readers), readers)
            if r.get('result') in ('failed', 'interrupted')]


def problem(module, result):
    """The message for an exit code other than done, or None."""
    rc = result.rc
    why = result.document.get('error') or '; '.join(reasons(result.readers)) or (result.err or '').strip()
    if rc in (EXIT_DONE, EXIT_DIFFERS):
        return None
    if rc == EXIT_READER_FAILED:
        message = 'TAVRIX reader failed: %s' % why
    elif rc == EXIT_USAGE:
        message = 'tavrixctl refused the task, no reader was touched: %s' % why
    elif rc == EXIT_NO_READER:
        message = 'No TAVRIX reader was used: %s' % why
    elif rc in EXIT_SIGNALS:
        message = 'tavrixctl was interrupted (%s): %s' % (EXIT_SIGNALS[rc], why)
    else:
        message = 'tavrixctl ended with exit code %d: %s' % (rc, why)
    if result.timed_out:
        message = timeout_note(module) + message
    return message
