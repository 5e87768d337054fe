#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: 2026 PMWarden developers
# SPDX-License-Identifier: MIT
# Sets a Windows 3.x installation's Program Manager locks with pmwarden-ctl apply.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: pmwarden_profile
short_description: Lock Program Manager groups, set its restrictions and protect PROGMAN.INI with PMWarden
description:
  - Brings one Windows 3.x installation (a folder on the managed host) to a lock
    profile, which says which program groups Program Manager hides, its five
    restrictions, the write protection of PROGMAN.INI and Save Settings on Exit.
  - Runs C(pmwarden-ctl apply) on the host. The whole profile is checked before
    anything is written; a profile with an error (a title that names no group or
    two) fails with pmwarden-ctl's message and leaves the installation untouched.
  - The password reaches pmwarden-ctl through a pipe of its own (C(--password-fd)),
    never on its command line or in its environment.
  - Reports C(changed) from pmwarden-ctl's own answer, so a second run with the same
    profile reports no change.
version_added: "1.0.0"
author:
  - PMWarden developers (!UNKNOWN)
requirements:
  - C(pmwarden-ctl) 2.3 or later on the managed host, installed beside the C(pmwarden)
    whose password guards the installation.
extends_documentation_fragment:
  - pmwarden.fleet.profile
options:
  windows_dir:
    description:
      - The Windows directory, the folder that holds PROGMAN.INI.
    type: path
    required: true
  password:
    description:
      - The password set in the installation's C(pmwarden). Needed when one is set;
        keep it in an Ansible vault.
      - Passed to pmwarden-ctl through a pipe, never on its command line or in its
        environment.
    type: str
  require_password:
    description:
      - Whether the task fails on an installation whose C(pmwarden) has no password
        set, before anything is written. Without one, anyone on the host can undo
        the locks with C(pmwarden-ctl) or C(pmwarden).
      - Set it to false only for a host that is meant to go unguarded.
    type: bool
    default: true
  check:
    description:
      - Whether the task, after the apply, runs C(pmwarden-ctl check) on the installation
        and fails on any finding that remains (a group file missing or unreadable, a
        group line that is none, the write protection half set), naming each.
      - In check mode it leaves out what the apply predicts mended (the write protection,
        Save Settings on Exit), since nothing was written.
    type: bool
    default: true
  user:
    description:
      - When the task runs as root, the account whose rights pmwarden-ctl works
        with in the Windows directory (C(--user)). Without it, the one account that
        controls the directory.
    type: str
  wait:
    description:
      - Seconds to wait for another writer of PROGMAN.INI (C(pmwarden) or another
        pmwarden-ctl) to finish. pmwarden-ctl waits 10 seconds when not given.
    type: int
  pmwarden_ctl:
    description:
      - Where pmwarden-ctl is installed on the host.
    type: path
    default: /usr/bin/pmwarden-ctl
notes:
  - Check mode runs C(pmwarden-ctl apply --check) and writes nothing; with C(--diff)
    it shows the change to PROGMAN.INI and to its write protection as a unified diff,
    followed by comment lines naming the lines that only move.
  - C(pmwarden-ctl check) and C(pmwarden-ctl status --json) need no password, for
    monitoring.
attributes:
  check_mode:
    support: full
    description: Predicts the change and its diff; writes nothing.
  diff_mode:
    support: full
    description: A unified diff of PROGMAN.INI and of its write protection.
'''

EXAMPLES = r'''
- name: Lock the games and the accessories, nothing else
  pmwarden.fleet.pmwarden_profile:
    windows_dir: /srv/win31/WINDOWS
    locked: [Games, Accessories]
    exclusive: true
    restrictions:
      no_run: true
      no_file_menu: true
      edit_level: 4
    write_protect: true
    password: "{{ pmwarden_password }}"

- name: Lock one of two groups called Games, by its entry
  pmwarden.fleet.pmwarden_profile:
    windows_dir: /home/keeper/.wine-win31/drive_c/windows
    locked: [Group7]
    password: "{{ pmwarden_password }}"
    user: keeper
    pmwarden_ctl: /opt/pmwarden/pmwarden-ctl

- name: Lock the games on a demonstration PC that is meant to have no password
  pmwarden.fleet.pmwarden_profile:
    windows_dir: /srv/demo/WINDOWS
    locked: [Games]
    require_password: false
'''

RETURN = r'''
before:
  description:
    - The installation's state before the task, as C(pmwarden-ctl status --json) gives it
      (without C(passwordSet)).
  returned: success
  type: dict
  contains:
    windowsDirectory:
      description: The Windows directory, as pmwarden-ctl found it.
      type: str
      sample: /srv/win31/WINDOWS/
    groups:
      description: Every group, with its title, its group line's entry and whether it is locked.
      type: list
      elements: dict
      sample: [{title: Games, entry: "Group3=C:\\WINDOWS\\GAMES.GRP", locked: true}]
    locked:
      description: The titles of the locked groups.
      type: list
      elements: str
      sample: [Games]
    shown:
      description: The titles of the groups Program Manager shows.
      type: list
      elements: str
      sample: [Main, Accessories]
    restrictions:
      description: The restrictions, by their PROGMAN.INI names.
      type: dict
      sample: {NoRun: 0, NoClose: 0, NoSaveSettings: 0, NoFileMenu: 0, EditLevel: 1}
    writeProtect:
      description: Whether PROGMAN.INI is read-only.
      type: bool
      sample: false
    protection:
      description: The write protection as a whole, C(on), C(off), or C(half) when only one of the two protections is set.
      type: str
      sample: "off"
    saveSettings:
      description: Whether Save Settings on Exit is on.
      type: bool
      sample: false
  sample:
    locked: [Games]
    shown: [Main, Accessories]
    restrictions: {NoRun: 0, NoClose: 0, NoSaveSettings: 0, NoFileMenu: 0, EditLevel: 1}
    writeProtect: false
    protection: "off"
    saveSettings: false
after:
  description:
    - The state after the task, in the form of C(before); in check mode, the state
      the task would leave.
  returned: success
  type: dict
  sample:
    locked: [Games, Accessories]
    shown: [Main]
    restrictions: {NoRun: 1, NoClose: 0, NoSaveSettings: 0, NoFileMenu: 1, EditLevel: 4}
    writeProtect: true
    protection: "on"
    saveSettings: false
password_set:
  description: Whether the installation's C(pmwarden) has a password set.
  returned: success
  type: bool
  sample: true
profile:
  description: The profile handed to pmwarden-ctl apply.
  returned: always
  type: str
  sample: "[PMWarden]\nExclusive=1\nSaveSettings=0\n[Locked]\nGames\n[Restrictions]\n"
findings:
  description:
    - What C(pmwarden-ctl check) found after the apply, each with its C(kind), C(group),
      C(key) and C(message); the task fails when there is any.
  returned: when check is true and the check could look
  type: list
  elements: dict
  sample: [{kind: groupFileUnreadable, group: Group3, key: null,
            message: "Group3=C:\\WINDOWS\\GAMES.GRP: the group file is missing or unreadable; restore it or remove the line"}]
rc:
  description:
    - pmwarden-ctl's exit code when the task failed, for example 1 for a profile the
      installation cannot take, 4 for a password wrong or not given, 5 for
      PROGMAN.INI written but its write protection not as asked.
  returned: when pmwarden-ctl failed
  type: int
  sample: 4
'''

import collections

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.pmwarden.fleet.plugins.module_utils.pmwarden import (
    DONE, WOULD_CHANGE, WRONG_PASSWORD, WRITTEN_UNPROTECTED,
    build_profile, check_ctl, ctl_argv, in_module_terms, profile_options, profile_problems, read_answer,
    run_with_lines)

# The findings of check that an apply in check mode, which writes nothing,
# leaves in place although it predicts them mended.
PROTECTION_FINDINGS = ('protectionHalf', 'changeInterrupted')
SAVE_SETTINGS_FINDINGS = ('saveSettingsOn',)


def main():
    argument_spec = dict(windows_dir=dict(type='path', required=True))
    argument_spec.update(profile_options())
    argument_spec.update(
        password=dict(type='str', no_log=True),
        require_password=dict(type='bool', default=True, no_log=False),
        check=dict(type='bool', default=True),
        user=dict(type='str'),
        wait=dict(type='int'),
        pmwarden_ctl=dict(type='path', default='/usr/bin/pmwarden-ctl'),
    )
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True)
    params = module.params

    problems = profile_problems(params)
    if params['wait'] is not None and params['wait'] < 0:
        problems.append('wait: %d is below 0' % params['wait'])
    if problems:
        module.fail_json(msg='; '.join(problems))
    check_ctl(module, params['pmwarden_ctl'])

    profile = build_profile(params)
    argv = ctl_argv(params)

    # Asked before the apply, which would write an unguarded installation
    # and only then say that it has no password. status needs none.
    if params['require_password']:
        rc, out, err = module.run_command(argv + ['status'], errors='surrogate_or_replace')
        if rc != DONE:
            module.fail_json(msg=in_module_terms(err) or 'pmwarden-ctl status ended with exit code %d and said nothing' % rc,
                             rc=rc, profile=profile)
        state = read_answer(out, 'status', lambda msg: module.fail_json(msg=msg, rc=rc, profile=profile))
        if not state.get('passwordSet'):
            module.fail_json(msg='no password is set for %s: anyone there can undo the locks; set one with '
                                 'pmwarden-ctl passwd, or set require_password to false for a host meant to '
                                 'go unguarded; nothing written' % params['windows_dir'], profile=profile)

    passwords = [] if params['password'] is None else [params['password']]
    rc, out, err = run_with_lines(module, argv + ['apply'] + (['--check'] if module.check_mode else []) + ['-'],
                                  passwords, data=profile)
    # pmwarden-ctl's words go in msg alone, once: a copy in stderr, which
    # Ansible repeats as stderr_lines, would bury them in a long line.
    if rc not in (DONE, WOULD_CHANGE) or (rc == WOULD_CHANGE and not module.check_mode):
        msg = in_module_terms(err)
        if rc == WRONG_PASSWORD and msg:
            msg += ": give the installation's password in the option password"
        module.fail_json(msg=msg or 'pmwarden-ctl apply ended with exit code %d and said nothing' % rc,
                         rc=rc, profile=profile, changed=rc == WRITTEN_UNPROTECTED)
    answer = read_answer(out, 'apply', lambda msg: module.fail_json(msg=msg, rc=rc, profile=profile))
    if 'changed' not in answer:
        module.fail_json(msg='pmwarden-ctl apply answered what is not its JSON: %r' % out[:200],
                         rc=rc, profile=profile)

    # No rc on success: Ansible takes a non-zero one for a failure, and
    # check mode's 3 (something would change) is none.
    result = dict(
        changed=bool(answer['changed']),
        before=answer.get('before'),
        after=answer.get('after'),
        password_set=answer.get('passwordSet'),
        profile=profile,
    )
    if module._diff and answer.get('diff'):
        result['diff'] = dict(prepared=answer['diff'] + moved_lines_note(answer['diff']))

    # The check in the same call: a task of its own would cost the room a
    # round trip to every host. It needs no password.
    if params['check']:
        rc, out, err = module.run_command(argv + ['check'], errors='surrogate_or_replace')
        if rc not in (DONE, WOULD_CHANGE):
            result.update(msg='applied, but pmwarden-ctl check could not look: ' +
                          (in_module_terms(err) or 'it ended with exit code %d' % rc), rc=rc)
            module.fail_json(**result)
        findings = read_answer(out, 'check', lambda msg: module.fail_json(msg=msg, rc=rc, profile=profile))
        findings = findings.get('findings', [])
        # In check mode nothing was written: what the apply predicts mended
        # is still there to be found.
        # A host meant to go unguarded is not failed for being so.
        mended = () if params['require_password'] else ('noPassword',)
        if module.check_mode:
            after = result['after'] or {}
            if after.get('protection', 'half') != 'half':
                mended += PROTECTION_FINDINGS
            if after.get('saveSettings') is False:
                mended += SAVE_SETTINGS_FINDINGS
        findings = [f for f in findings if isinstance(f, dict) and f.get('kind') not in mended]
        result['findings'] = findings
        if findings:
            result['msg'] = '; '.join(str(f.get('message', f.get('kind'))) for f in findings)
            module.fail_json(**result)
    module.exit_json(**result)


def moved_lines_note(diff):
    """What a diff takes out and puts back unchanged elsewhere, told after it.

    The first write to a file Program Manager wrote puts every group line in
    title order: on a room's first dry run those moves would read as changes
    of groups the profile never names.
    """
    removed, added = collections.Counter(), collections.Counter()
    for line in diff.splitlines():
        if line.startswith('---') or line.startswith('+++'):
            continue
        if line.startswith('-'):
            removed[line[1:]] += 1
        elif line.startswith('+'):
            added[line[1:]] += 1
    moved = sorted((removed & added).elements())
    if not moved:
        return ''
    shown = moved[:10]
    more = len(moved) - len(shown)
    return ('# %d of these lines only move (the group lines put in title order), '
            'nothing in them changes:\n' % len(moved) +
            ''.join('#   %s\n' % line for line in shown) +
            ('#   and %d more\n' % more if more else ''))


if __name__ == '__main__':
    main()
