# The options that choose the readers, shared by the modules' documentation.
# Copyright (C) Quentara LLC.

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):

    DOCUMENTATION = r'''
options:
  serial:
    description:
      - The readers with these serial numbers (C(tavrixctl --serial)).
    type: list
    elements: str
  port:
    description:
      - The reader on this CDC-AT serial port or HID device path, as C(tavrixctl list) prints it
        (C(tavrixctl --port)).
    type: str
  all:
    description:
      - Every attached reader (C(tavrixctl --all)). Goes with neither C(serial) nor C(port).
      - Without C(serial), C(port) or C(all), the one attached reader is used, and several attached
        readers fail the task.
    type: bool
    default: false
  wait:
    description:
      - Seconds to wait for the chosen readers to be plugged in (C(tavrixctl --wait)).
    type: float
  timeout:
    description:
      - Seconds tavrixctl may run after the C(wait) for the readers. Then the module interrupts it as
        Ctrl-C does (SIGINT); a reader whose write has begun finishes it (write, save, read-back), the
        others end C(interrupted) with nothing written, and the task fails with what tavrixctl reported,
        C(changed) when a reader was written.
      - Use this rather than the task keyword C(timeout), which ends the task while tavrixctl goes on
        writing the readers.
      - Without it tavrixctl runs until it is done; it gives each reader at most 30 seconds in any case.
    type: float
  simulate:
    description:
      - Simulated readers instead of the USB ones, for trying the module out and for tests
        (C(tavrixctl --simulate)), for example C(hid:2.9m:A1B2C3) or C(cdc:3.0e).
      - A simulated reader forgets its settings when tavrixctl ends; the form C(,state=FILE) after the
        reader (C(hid:2.9m:A1B2C3,state=/tmp/a1b2c3.json)) keeps them in FILE from one task to the next.
    type: list
    elements: str
  executable:
    description:
      - The path of tavrixctl. By default it is looked up in C(PATH).
    type: path
requirements:
  - tavrixctl (package tavrixcfg) on the managed host
notes:
  - The user the task runs as needs access to the readers, as for tavrixctl itself (the package's udev
    rule covers the user at the seat; over SSH or from a service use the C(dialout) group for serial
    ports, or become root).
'''
