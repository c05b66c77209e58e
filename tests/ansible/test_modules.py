# The modules of quentara.tavrix run as Ansible runs them (one process, the
# arguments in a file) against a stand-in for tavrixctl that notes its
# arguments and standard input and answers what each test plans: what reaches
# tavrixctl and how its answers are reported, without a reader or Ansible's
# controller. Run by tests/ansible/units.
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
WORK = os.environ['TAVRIX_UNITS_WORK']
COLLECTION = os.path.join(WORK, 'ansible_collections', 'quentara', 'tavrix')
os.makedirs(os.path.dirname(COLLECTION))
os.symlink(os.environ['TAVRIX_COLLECTION'], COLLECTION)
sys.path.insert(0, WORK)

from ansible_collections.quentara.tavrix.plugins.module_utils.tavrixctl import (  # noqa: E402
    labels,
    reasons,
    seconds,
)

KEY = '7a3c9e5b1d4f'

# The stand-in: it notes one JSON line per run, then prints the document
# planned for its command, at once or, with "until_sigint", only when SIGINT
# comes (exit code 130, as tavrixctl).
FAKE = '''#!%s
import signal, sys, os
# A SIGINT that comes while the stand-in starts waits until its plan is read.
signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT})
def report(*_):
    sys.stdout.write(PLAN['document'])
    sys.stdout.flush()
    os._exit(130)
signal.signal(signal.SIGINT, report)
import json
verb = [a for a in sys.argv[1:] if a in ('diff', 'apply', 'list', 'show')][0]
PLAN = json.load(open(os.environ['FAKE_PLAN']))[verb]
PLAN['document'] = json.dumps(PLAN['document'])
data = sys.stdin.read() if '-' in sys.argv[1:] else None
with open(os.environ['FAKE_LOG'], 'a') as log:
    log.write(json.dumps({'argv': sys.argv[1:], 'stdin': data}) + '\\n')
signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGINT})
if PLAN.get('until_sigint'):
    while True:
        signal.pause()
sys.stdout.write(PLAN['document'])
sys.exit(PLAN.get('rc', 0))
''' % sys.executable


def reader(serial, **fields):
    entry = dict(serial=serial, transport='hid', firmware='2.9m')
    entry.update(fields)
    return entry


class ModuleRun(unittest.TestCase):

    def setUp(self):
        self.dir = tempfile.mkdtemp(dir=WORK)
        self.fake = os.path.join(self.dir, 'tavrixctl')
        with open(self.fake, 'w') as handle:
            handle.write(FAKE)
        os.chmod(self.fake, 0o700)

    def run_module(self, module, plan, args, check_mode=False, diff=False):
        """Runs the module with args and returns its result and the runs of
        the stand-in."""
        with open(os.path.join(self.dir, 'plan.json'), 'w') as handle:
            json.dump(plan, handle)
        arguments = dict(args, executable=self.fake, _ansible_check_mode=check_mode, _ansible_diff=diff,
                         _ansible_tmpdir=self.dir, _ansible_remote_tmp=self.dir, _ansible_keep_remote_files=False)
        with open(os.path.join(self.dir, 'args.json'), 'w') as handle:
            json.dump(dict(ANSIBLE_MODULE_ARGS=arguments), handle)
        env = dict(os.environ, PYTHONPATH=WORK, PYTHONDONTWRITEBYTECODE='1',
                   FAKE_PLAN=os.path.join(self.dir, 'plan.json'), FAKE_LOG=os.path.join(self.dir, 'log'))
        process = subprocess.run([sys.executable, os.path.join(COLLECTION, 'plugins', 'modules', module + '.py'),
                                  os.path.join(self.dir, 'args.json')],
                                 env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True,
                                 timeout=60)
        self.output = process.stdout
        result = json.loads(process.stdout)
        self.assertEqual(process.returncode, 1 if result.get('failed') else 0, process.stderr)
        with open(os.path.join(self.dir, 'log')) as log:
            return result, [json.loads(line) for line in log]

    def test_settings_reach_tavrixctl_on_standard_input(self):
        written = dict(readers=[reader('A1', result='ok', changed=['gain', 'classicKey'], written=True)])
        planned = dict(readers=[reader('A1', result='differs', changed=['gain'],
                                       differences=[dict(field='gain', **{'from': 30, 'to': 40})])])
        result, runs = self.run_module(
            'reader', dict(diff=dict(document=planned, rc=0), apply=dict(document=written, rc=0)),
            dict(settings=dict(gain=40, scanIntervalMs=65535, classicKey=KEY), wait=1000000, all=True),
            diff=True)
        self.assertTrue(result['changed'])
        self.assertEqual([run['argv'][-2:] for run in runs], [['diff', '-'], ['apply', '-']])
        for run in runs:
            self.assertNotIn(KEY, ' '.join(run['argv']).lower())
            self.assertIn('--wait 1000000 ', ' '.join(run['argv']) + ' ')
            self.assertNotIn('--timeout', run['argv'])
            document = json.loads(run['stdin'])
            self.assertEqual(document['format'], 'tavrix-reader-settings')
            self.assertEqual(document['settings'], dict(gain=40, scanIntervalMs=65535, classicKey=KEY))
            self.assertIn('"gain": 40,', run['stdin'])
        self.assertNotIn(KEY, self.output.lower())

    def test_diff_marks_a_key_that_changes_and_never_shows_the_new_one(self):
        # A file's key, with with_keys: the reader's key shows, the file's never.
        new = KEY.upper()
        planned = dict(readers=[reader('A1', result='differs', changed=['gain', 'classicKey'],
                                       settings=dict(gain=40, classicKey=new),
                                       differences=[dict(field='gain', **{'from': 30, 'to': 40}),
                                                    dict(field='classicKey', **{'from': 'FFFFFFFFFFFF', 'to': new})])])
        result, runs = self.run_module('reader', dict(diff=dict(document=planned, rc=0)),
                                       dict(src='/etc/tavrix/golden.json', with_keys=True),
                                       check_mode=True, diff=True)
        self.assertEqual(len(runs), 1)
        self.assertEqual(runs[0]['argv'][-3:], ['--with-keys', 'diff', '/etc/tavrix/golden.json'])
        self.assertTrue(result['changed'])
        self.assertEqual(result['diff'], [dict(before_header='A1 (hid 2.9m)', after_header='A1 (hid 2.9m)',
                                               before=dict(gain=30, classicKey='FFFFFFFFFFFF'),
                                               after=dict(gain=40, classicKey='(hidden, changes)'))])
        self.assertEqual(result['readers'][0]['differences'][1]['to'], '(hidden)')
        self.assertEqual(result['readers'][0]['settings'], dict(gain=40, classicKey='(hidden)'))
        self.assertNotIn(KEY, self.output.lower())

    def test_timeout_interrupts_tavrixctl_and_reports_what_it_printed(self):
        # tavrixctl finished one reader's write and stopped the other when the
        # SIGINT came; the task says so, changed, and fails.
        printed = dict(readers=[reader('QUICK', result='ok', changed=['gain'], written=True, backup='/b/QUICK.json'),
                                reader('SLOW', result='interrupted', changed=[], written=False,
                                       error='interrupted; nothing was written')])
        result, runs = self.run_module('reader', dict(apply=dict(document=printed, until_sigint=True)),
                                       dict(settings=dict(gain=40), all=True, timeout=3))
        self.assertTrue(result['failed'])
        self.assertTrue(result['changed'])
        self.assertEqual(result['rc'], 130)
        self.assertEqual(result['msg'], 'The timeout of 3 s ran out; tavrixctl was interrupted (SIGINT): '
                                        'SLOW: interrupted; nothing was written')
        self.assertEqual(result['readers'], printed['readers'])
        self.assertEqual(result['backups'], ['/b/QUICK.json'])
        self.assertEqual(len(runs), 1)


class Names(unittest.TestCase):

    def test_readers_sharing_a_serial_number_are_told_apart(self):
        table = [
            # readers, their names
            ([reader('A1'), reader('B2')], ['A1', 'B2']),
            ([reader('A1', place='1-1.4'), reader('A1', place='1-1.5'), reader('B2', place='1-2')],
             ['A1 at 1-1.4', 'A1 at 1-1.5', 'B2']),
            ([reader('A1', path='/dev/hidraw3'), reader('A1', path='/dev/hidraw4')],
             ['A1 at /dev/hidraw3', 'A1 at /dev/hidraw4']),
            ([reader('A1', place='1-1.4', path='/dev/hidraw3'), reader('A1', path='/dev/hidraw4')],
             ['A1 at 1-1.4', 'A1 at /dev/hidraw4']),
            ([reader('A1'), reader('A1')], ['A1 #1', 'A1 #2']),
            ([reader('')], ['the reader']),
            ([reader('', place='1-1.4'), reader('', path='/dev/ttyACM0')],
             ['the reader at 1-1.4', 'the reader at /dev/ttyACM0']),
        ]
        for readers, names in table:
            self.assertEqual(labels(readers), names, readers)
        failed = [reader('A1', place='1-1.4', result='ok'),
                  reader('A1', place='1-1.5', result='failed', error='The device is not responding')]
        self.assertEqual(reasons(failed), ['A1 at 1-1.5: The device is not responding'])

    def test_seconds_are_written_without_exponents(self):
        for value, text in [(1000000, '1000000'), (1e6, '1000000'), (30.0, '30'), (0.25, '0.25'),
                            (1.5, '1.5'), (0.001, '0.001')]:
            self.assertEqual(seconds(value), text)


if __name__ == '__main__':
    unittest.main()
