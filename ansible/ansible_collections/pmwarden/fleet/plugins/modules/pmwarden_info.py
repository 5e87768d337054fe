#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: 2026 PMWarden developers
# SPDX-License-Identifier: MIT
# Reads a Windows 3.x installation's Program Manager locks, what is wrong with
# it, how it differs from a lock profile and what its watch healed, with
# pmwarden-ctl status, check and log; writes nothing.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: pmwarden_info
short_description: Read a Windows 3.x installation's Program Manager locks, findings, drift and heals with PMWarden
description:
  - Reads one Windows 3.x installation (a folder on the managed host) and writes
    nothing. It returns the installation's state (C(pmwarden-ctl status)), what is
    wrong with it (C(pmwarden-ctl check)), each way it differs from a lock profile
    when one is given (C(pmwarden-ctl check --profile)), and the heals of its watch
    and the passwords refused there since a time (C(pmwarden-ctl log)).
  - Needs no password, so it can report on a room without the vault.
  - Never reports C(changed), and runs the same in check mode.
  - The profile options are those of M(pmwarden.fleet.pmwarden_profile). When none
    of them is given there is no profile and no C(drift); when any is, the others
    take pmwarden_profile's defaults.
version_added: "1.0.0"
author:
  - PMWarden developers (!UNKNOWN)
requirements:
  - C(pmwarden-ctl) 2.3 or later on the managed host.
options:
  windows_dir:
    description:
      - The Windows directory, the folder that holds PROGMAN.INI.
    type: path
    required: true
  locked:
    description:
      - The profile's groups to lock, each by its title, without regard to case, or
        by its entry, for example C(Group7). A locked group that is not in it is
        drift only when C(exclusive) is true.
      - When a profile is given without it, no group is named.
    type: list
    elements: str
  exclusive:
    description:
      - Whether the profile says every group and restriction, so that a group locked
        or a restriction set that it does not name is drift too.
      - When a profile is given without it, false.
    type: bool
  restrictions:
    description:
      - The profile's Program Manager restrictions. One left out is no drift,
        unless C(exclusive) is true.
    type: dict
    suboptions:
      no_run:
        description: Run removed from the File menu (C(NoRun)).
        type: bool
      no_close:
        description: Program Manager cannot be closed (C(NoClose)).
        type: bool
      no_save_settings:
        description: The arrangement is never saved on exit (C(NoSaveSettings)).
        type: bool
      no_file_menu:
        description: The File menu removed (C(NoFileMenu)).
        type: bool
      edit_level:
        description: How much may be changed in Program Manager (C(EditLevel)), 0 to 4.
        type: int
        choices: [0, 1, 2, 3, 4]
  write_protect:
    description:
      - Whether the profile has PROGMAN.INI write-protected. Not compared when not given.
    type: bool
  save_settings:
    description:
      - The profile's Save Settings on Exit. When a profile is given without it, false.
    type: bool
  since:
    description:
      - How far back C(events) go, as C(pmwarden-ctl log --since) takes it, back from
        now (C(30m), C(24h), C(3d), C(2w)) or from a time (C(2026-12-25),
        C(2026-12-25T14:00Z), C(2026-12-25T15:00+01:00)).
    type: str
    default: 24h
  user:
    description:
      - When the task runs as root, the account whose rights pmwarden-ctl reads the
        Windows directory with (C(--user)). Without it, the one account that
        controls the directory.
    type: str
  pmwarden_ctl:
    description:
      - Where pmwarden-ctl is installed on the host.
    type: path
    default: /usr/bin/pmwarden-ctl
notes:
  - The profile reaches pmwarden-ctl on its standard input; no file is written.
  - C(last_heal) is taken from the whole record, not only from the time C(since) says.
attributes:
  check_mode:
    support: full
    description: Reads the same in check mode; it never writes.
  diff_mode:
    support: none
    description: It changes nothing, so it has no diff to show.
'''

EXAMPLES = r'''
- name: Read the lab PC's installation and what its watch healed today
  pmwarden.fleet.pmwarden_info:
    windows_dir: /srv/win31/WINDOWS
  register: pc

- name: How it differs from the lab's profile
  pmwarden.fleet.pmwarden_info:
    windows_dir: /srv/win31/WINDOWS
    locked: [Games, Accessories]
    restrictions: {no_run: true, edit_level: 4}
    write_protect: true
    since: 7d
  register: pc

- name: Say when anything differs
  ansible.builtin.debug:
    msg: "{{ pc.drift | map(attribute='message') | list }}"
  when: pc.drift | length > 0

- name: A keeper's own installation under Wine, read with the keeper's rights
  pmwarden.fleet.pmwarden_info:
    windows_dir: /home/keeper/.wine-win31/drive_c/windows
    user: keeper
    pmwarden_ctl: /opt/pmwarden/pmwarden-ctl
'''

RETURN = r'''
state:
  description:
    - The installation's state, as C(pmwarden-ctl status --json) gives it.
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
      sample: true
    protection:
      description: The write protection as a whole, C(on), C(off), or C(half) when only one of the two protections is set.
      type: str
      sample: "on"
    saveSettings:
      description: Whether Save Settings on Exit is on.
      type: bool
      sample: false
    passwordSet:
      description: Whether the installation's C(pmwarden) has a password set.
      type: bool
      sample: true
    temporaryUnlocks:
      description: The groups shown for a while, each with its C(title), C(entry) and C(until).
      type: list
      elements: dict
      sample: []
    watchRunning:
      description: Whether a C(pmwarden-ctl watch) keeps the installation; null when it cannot be told.
      type: bool
      sample: true
findings:
  description:
    - What C(pmwarden-ctl check) found wrong with the installation, each with its
      C(kind), C(group), C(key) and C(message); empty when nothing is.
  returned: success
  type: list
  elements: dict
  sample: [{kind: protectionHalf, group: null, key: null,
            message: "PROGMAN.INI: the write protection is half set; pmwarden-ctl protect on sets it whole"}]
drift:
  description:
    - Each way the installation differs from the profile (findings of kind
      C(profileDrift)), in the form of C(findings); empty when it is as the profile says.
  returned: when a profile is given
  type: list
  elements: dict
  sample: [{kind: profileDrift, group: Group3, key: null,
            message: "Profile: \"Games\" (Group3) is shown; the profile locks it"}]
profile:
  description: The profile compared with.
  returned: when a profile is given
  type: str
  sample: "[PMWarden]\nExclusive=0\nWriteProtect=1\nSaveSettings=0\n[Locked]\nGames\n[Restrictions]\nNoRun=1\n"
events:
  description:
    - The heals of a watch (C(event) C(change), C(program) C(watch)), what a watch
      could not heal (C(refused)) and the passwords refused (C(refused-password))
      since C(since), oldest first, each as the installation's record
      (PMWARDEN.BAK/CHANGES.LOG) keeps it. Nothing of a refused password is in it.
    - A heal is every change a watch wrote, the one at its start that brings the
      installation to the profile and a group locked again when its time was up
      among them.
  returned: success
  type: list
  elements: dict
  sample: [{time: "2026-12-25T17:36:25Z", event: refused-password, program: pmwarden-ctl,
            command: lock, uid: 1000, user: pupil, windowsDirectory: /srv/win31/WINDOWS/,
            outcome: wrong password}]
counts:
  description: How many of C(events) are heals, refused passwords and refusals of a watch.
  returned: success
  type: dict
  contains:
    heals:
      description: Heals of a watch.
      type: int
    refused_passwords:
      description: Passwords refused.
      type: int
    refused:
      description: Drift a watch could not heal, or a profile it would not take.
      type: int
  sample: {heals: 2, refused_passwords: 1, refused: 0}
last_heal:
  description: The time of the newest heal of a watch in the whole record, or null when there is none.
  returned: success
  type: str
  sample: "2026-12-25T17:36:35Z"
since:
  description: The option C(since), as events were read from.
  returned: success
  type: str
  sample: 24h
rc:
  description: pmwarden-ctl's exit code when the task failed.
  returned: when pmwarden-ctl failed
  type: int
  sample: 1
'''

import json

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.pmwarden.fleet.plugins.module_utils.pmwarden import (
    DONE, build_profile, check_ctl, ctl_argv, in_module_terms, profile_given, profile_options,
    profile_problems, read_answer, with_defaults)

# check's exit code when it found anything.
FOUND = 3
DRIFT = 'profileDrift'


def is_heal(event):
    return event.get('event') == 'change' and event.get('program') == 'watch'


def is_reported(event):
    return is_heal(event) or event.get('event') in ('refused-password', 'refused')


def said(err, what, rc):
    """pmwarden-ctl's words in the module's terms, one line."""
    text = in_module_terms(err).replace("Try 'pmwarden-ctl --help'.", '').strip().rstrip(';').strip()
    text = text.replace('--since', 'the option since')
    return text or 'pmwarden-ctl %s ended with exit code %d and said nothing' % (what, rc)


def main():
    argument_spec = dict(windows_dir=dict(type='path', required=True))
    argument_spec.update(profile_options(defaults=False))
    argument_spec.update(
        since=dict(type='str', default='24h'),
        user=dict(type='str'),
        pmwarden_ctl=dict(type='path', default='/usr/bin/pmwarden-ctl'),
    )
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True)
    params = module.params

    profile = None
    if profile_given(params):
        filled = with_defaults(params)
        problems = profile_problems(filled)
        if problems:
            module.fail_json(msg='; '.join(problems))
        profile = build_profile(filled)
    if not params['since'].strip():
        module.fail_json(msg='since is empty: give a time back from now (24h, 3d) or one like 2026-12-25T14:00Z')
    check_ctl(module, params['pmwarden_ctl'])
    argv = ctl_argv(params)
    failed = dict(changed=False)
    if profile is not None:
        failed['profile'] = profile

    def run(what, args, data=None, ok=(DONE,)):
        rc, out, err = module.run_command(argv + args, data=data, binary_data=True,
                                          errors='surrogate_or_replace')
        if rc not in ok:
            module.fail_json(msg=said(err, what, rc), rc=rc, **failed)
        if err.strip():
            # A record with lines that are no entry still answers: say so.
            module.warn(said(err, what, rc))
        return out

    def read_json(what, text):
        try:
            return json.loads(text)
        except ValueError:
            module.fail_json(msg='pmwarden-ctl %s answered what is not its JSON: %r' % (what, text[:200]), **failed)

    def answer_of(what, out):
        return read_answer(out, what, lambda msg: module.fail_json(msg=msg, **failed))

    state = answer_of('status', run('status', ['status']))

    # One check gives both: the drift is the findings of its kind.
    if profile is None:
        answer = answer_of('check', run('check', ['check'], ok=(DONE, FOUND)))
    else:
        answer = answer_of('check', run('check', ['check', '--profile', '-'], data=profile, ok=(DONE, FOUND)))
    found = answer.get('findings')
    if not isinstance(found, list):
        module.fail_json(msg='pmwarden-ctl check answered what is not its findings: %r' % (answer,), **failed)
    found = [f for f in found if isinstance(f, dict)]

    def events(args):
        out = run('log', ['log'] + args)
        return [e for e in (read_json('log', line) for line in out.splitlines() if line.strip())
                if isinstance(e, dict)]

    recent = [e for e in events(['--since', params['since']]) if is_reported(e)]
    # The newest heal of all: a room's watch that healed nothing today still
    # healed something once, and when says how long the room has been quiet.
    heals = [e for e in events([]) if is_heal(e)]

    result = dict(
        changed=False,
        state=state,
        findings=[f for f in found if f.get('kind') != DRIFT],
        events=recent,
        counts=dict(
            heals=sum(1 for e in recent if is_heal(e)),
            refused_passwords=sum(1 for e in recent if e.get('event') == 'refused-password'),
            refused=sum(1 for e in recent if e.get('event') == 'refused'),
        ),
        last_heal=heals[-1].get('time') if heals else None,
        since=params['since'],
    )
    if profile is not None:
        result.update(drift=[f for f in found if f.get('kind') == DRIFT], profile=profile)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
