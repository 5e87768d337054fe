#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: 2026 PMWarden developers
# SPDX-License-Identifier: MIT
# Sets, changes or removes the password of a host's pmwarden with pmwarden-ctl passwd.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: pmwarden_password
short_description: Set or change the password that guards PMWarden's Program Manager locks
description:
  - Makes the password of the C(pmwarden) installed beside C(pmwarden-ctl) on the
    managed host the one given, so that a rollout or a rotation of the password needs
    no hand work on each PC. The same password guards every installation that this
    C(pmwarden) and C(pmwarden-ctl) manage on the host.
  - Runs C(pmwarden-ctl passwd --ensure), which takes the new password first. Where it
    is the password already, which is so on every run after the one that set it, the
    task is ok, writes nothing and no wrong password is recorded. Only where another is
    set is the current one, C(old_password), given after it; a rotation given the right
    one records no refusal either.
  - Each wrong password that no right one follows is recorded as a refused password in
    the host's system log (authpriv, C(journalctl -t pmwarden)), as any wrong try
    is, and three tries in all end it. That is one refusal for a run without
    C(old_password) on a host whose password is another, and two for a run whose
    C(old_password) is wrong too. C(passwd) works on the program and on no
    installation, so nothing of it is written to an installation's
    C(PMWARDEN.BAK/CHANGES.LOG).
  - Both passwords reach pmwarden-ctl through a pipe of its own (C(--password-fd)),
    never on its command line or in its environment, and are never in the task's
    results, diffs or warnings.
version_added: "1.0.0"
author:
  - PMWarden developers (!UNKNOWN)
requirements:
  - C(pmwarden-ctl) 2.3 or later with C(passwd --ensure) on the managed host, installed
    beside the C(pmwarden) whose password is meant.
  - Root on the host (C(become)) where the packages installed PMWarden, as only root
    may change their programs.
options:
  windows_dir:
    description:
      - A Windows directory that this C(pmwarden) guards, the folder that holds
        PROGMAN.INI. Its state is read first (C(pmwarden-ctl status), which needs no
        password), so that a task naming a folder that is no installation fails before
        any password is tried.
    type: path
    required: true
  password:
    description:
      - The password to set, from an Ansible vault. The letters A to Z, at most 10, as
        the windows take it; typed without regard to case.
      - Required when C(state=present); a password that is not letters or is longer is
        refused before anything is tried.
    type: str
  old_password:
    description:
      - The password set now, from an Ansible vault. Asked only where a password is set
        and it is not C(password); give it for every host of a rotation.
      - With C(state=absent), the password to remove.
      - One line of at most 20 characters, as the program's record keeps one; a record
        of an earlier version may keep one longer than the windows' 10.
    type: str
  state:
    description:
      - C(present) sets C(password) (changes it, where another is set); C(absent) removes
        the password, so that the host's locks are unguarded.
    type: str
    choices: [present, absent]
    default: present
  user:
    description:
      - When the task runs as root, the account whose rights pmwarden-ctl reads
        C(windows_dir) with (C(--user)). Without it, the one account that controls the
        directory.
    type: str
  wait:
    description:
      - Seconds to wait for another writer of PROGMAN.INI while its state is read.
        pmwarden-ctl waits 10 seconds when not given.
    type: int
  pmwarden_ctl:
    description:
      - Where pmwarden-ctl is installed on the host. The password set is that of the
        C(pmwarden) in the same folder (links followed); the task fails where there is
        none.
    type: path
    default: /usr/bin/pmwarden-ctl
notes:
  - Check mode runs C(pmwarden-ctl passwd --ensure --check) (or C(passwd --remove --check)),
    which takes the same passwords and writes nothing; it tells whether the password would
    change and whether C(old_password) is right. A wrong one is recorded there as well.
  - The change itself is recorded in the host's system log as C(pmwarden-ctl passwd --ensure)
    with the outcome C(password changed), without the password.
attributes:
  check_mode:
    support: full
    description: Says whether the password would change, checking the passwords given; writes nothing.
  diff_mode:
    support: none
    description: A password has no diff that could be shown.
'''

EXAMPLES = r'''
- name: Rotate the lab's password, the new one and the old one from the vault
  pmwarden.fleet.pmwarden_password:
    windows_dir: /srv/win31/WINDOWS
    password: "{{ pmwarden_password }}"
    old_password: "{{ pmwarden_old_password }}"
  become: true

- name: Set a first password on a PC that has none
  pmwarden.fleet.pmwarden_password:
    windows_dir: /home/keeper/.wine-win31/drive_c/windows
    password: "{{ pmwarden_password }}"
    user: keeper
    pmwarden_ctl: /opt/pmwarden/pmwarden-ctl

- name: Remove the password of a demonstration PC that is meant to go unguarded
  pmwarden.fleet.pmwarden_password:
    windows_dir: /srv/demo/WINDOWS
    old_password: "{{ pmwarden_old_password }}"
    state: absent
'''

RETURN = r'''
changed:
  description:
    - Whether the password was set, changed or removed; in check mode, whether it would be.
      False where C(password) is the password already, unless the program's record was
      written all the same. A record of an earlier version, which kept the password so that
      whoever may read the program can decode it, is stored again as a verifier once the
      password is given right (not in check mode).
  returned: always
  type: bool
  sample: true
password_set:
  description: Whether a password is set after the task; in check mode, whether one would be.
  returned: success
  type: bool
  sample: true
password_was_set:
  description: Whether a password was set before the task.
  returned: success
  type: bool
  sample: true
rc:
  description:
    - pmwarden-ctl's exit code when the task failed, for example 4 for a current password
      wrong or not given, 1 for a program that cannot be written.
  returned: when pmwarden-ctl failed
  type: int
  sample: 4
'''

import os
import re

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.pmwarden.fleet.plugins.module_utils.pmwarden import (
    DONE, WOULD_CHANGE, WRONG_PASSWORD,
    check_ctl, ctl_argv, in_module_terms, read_answer, run_with_lines)

# As the windows take a password.
LONGEST = 10
# As a settings record keeps one.
LONGEST_KEPT = 20
NEW_PASSWORD = re.compile(r'[A-Za-z]{1,%d}' % LONGEST)
RECORDED = 'recorded as a refused password in the system log'


def password_problems(params):
    """What is wrong with the passwords given, one text each; never the passwords themselves."""
    problems = []
    new, old = params['password'], params['old_password']
    if params['state'] == 'present':
        # Said without the password, or its length.
        if new is not None and not NEW_PASSWORD.fullmatch(new):
            problems.append('password: a password is the letters A to Z, at most %d; the one given %s'
                            % (LONGEST, 'is empty' if not new else 'is longer' if len(new) > LONGEST
                               else 'has other characters'))
    elif new is not None:
        problems.append('password: it is the password to set and goes with state=present; to remove '
                        'the password, give the current one in old_password')
    # A line break would reach pmwarden-ctl as a second try. Its length is
    # held to the record's field, not to the windows' 10: a record of an
    # earlier version may keep a longer one, which pmwarden-ctl still takes.
    if old is not None and (not old or len(old) > LONGEST_KEPT or any(ord(c) < 32 or ord(c) == 127 for c in old)):
        problems.append('old_password: a password is one line of at most %d characters, not empty, none of '
                        'them a control character' % LONGEST_KEPT)
    if params['wait'] is not None and params['wait'] < 0:
        problems.append('wait: %d is below 0' % params['wait'])
    return problems


def main():
    module = AnsibleModule(
        argument_spec=dict(
            windows_dir=dict(type='path', required=True),
            password=dict(type='str', no_log=True),
            old_password=dict(type='str', no_log=True),
            state=dict(type='str', choices=['present', 'absent'], default='present'),
            user=dict(type='str'),
            wait=dict(type='int'),
            pmwarden_ctl=dict(type='path', default='/usr/bin/pmwarden-ctl'),
        ),
        required_if=[('state', 'present', ('password',))],
        supports_check_mode=True,
    )
    params = module.params

    problems = password_problems(params)
    if problems:
        module.fail_json(msg='; '.join(problems) + '; nothing tried')
    ctl = params['pmwarden_ctl']
    check_ctl(module, ctl)
    # pmwarden-ctl keeps the password in the pmwarden beside its own
    # program, found through its links; without one, in its own record,
    # which guards no windows.
    program_dir = os.path.dirname(os.path.realpath(ctl))
    if not os.path.isfile(os.path.join(program_dir, 'pmwarden')):
        module.fail_json(msg='no pmwarden is installed beside pmwarden-ctl in %s, and the password is '
                             "that pmwarden's: give the pmwarden-ctl installed with it in pmwarden_ctl; "
                             'nothing tried' % program_dir)

    argv = ctl_argv(params)
    rc, out, err = module.run_command(argv + ['status'], errors='surrogate_or_replace')
    if rc != DONE:
        # Its words end in "nothing done": no password was tried.
        msg = in_module_terms(err) or 'pmwarden-ctl status ended with exit code %d and said nothing; nothing tried' % rc
        module.fail_json(msg=msg, rc=rc)
    was_set = read_answer(out, 'status', lambda msg: module.fail_json(msg=msg, rc=rc)).get('passwordSet')
    if not isinstance(was_set, bool):
        module.fail_json(msg='pmwarden-ctl status does not say whether a password is set: %r' % out[:200], rc=rc)

    check = ['--check'] if module.check_mode else []
    if params['state'] == 'absent':
        if not was_set:
            module.exit_json(changed=False, password_set=False, password_was_set=False)
        if params['old_password'] is None:
            module.fail_json(msg='a password is set for %s: give the current password in old_password to '
                                 'remove it; nothing tried' % params['windows_dir'])
        lines = [params['old_password']]
        command = ['passwd', '--remove'] + check
    else:
        # The new one twice, as passwd asks it; the current one only where
        # one is set, and read only where it is not the new one.
        lines = [params['password']] * 2
        if was_set and params['old_password'] is not None:
            lines.append(params['old_password'])
        command = ['passwd', '--ensure'] + check
    rc, out, err = run_with_lines(module, argv + command, lines)

    if rc == WRONG_PASSWORD:
        if params['state'] == 'absent':
            msg = 'old_password is not the password set (%s): give the current password in old_password' % RECORDED
        elif params['old_password'] is None:
            msg = ('another password is set for %s (the one in password was %s): give the current password '
                   'in old_password' % (params['windows_dir'], RECORDED))
        else:
            msg = ('the password set for %s is neither password nor old_password (each %s): give the '
                   'current password in old_password' % (params['windows_dir'], RECORDED))
        # Never said to be recorded where pmwarden-ctl could not.
        unrecorded = [line for line in err.splitlines() if 'could not be recorded' in line]
        if unrecorded:
            msg += ' (but %s)' % in_module_terms('\n'.join(unrecorded))
        module.fail_json(msg=msg + '; nothing written', rc=rc)
    if rc not in (DONE, WOULD_CHANGE) or (rc == WOULD_CHANGE and not module.check_mode):
        msg = in_module_terms(err) or 'pmwarden-ctl %s ended with exit code %d and said nothing' % (' '.join(command), rc)
        if 'unknown option --ensure' in msg:
            msg = ('pmwarden-ctl at %s has no passwd --ensure: install the PMWarden that has it, or give its '
                   'path in pmwarden_ctl; nothing tried' % ctl)
        if 'only root may change it' in msg:
            msg += ': run the task as root (become: true)'
        module.fail_json(msg=msg, rc=rc)
    answer = read_answer(out, ' '.join(command), lambda msg: module.fail_json(msg=msg, rc=rc))
    if not isinstance(answer.get('changed'), bool) or not isinstance(answer.get('passwordSet'), bool):
        module.fail_json(msg='pmwarden-ctl %s answered what is not its JSON: %r' % (' '.join(command), out[:200]),
                         rc=rc)
    # No rc on success: check mode's 3 (it would change) is no failure.
    # The record written, the password the same, is a change of the host.
    module.exit_json(changed=answer['changed'] or answer.get('keptAsVerifier') is True,
                     password_set=answer['passwordSet'], password_was_set=was_set)


if __name__ == '__main__':
    main()
