#!/usr/bin/python
# -*- coding: utf-8 -*-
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
options:
  windows_dir:
    description:
      - The Windows directory, the folder that holds PROGMAN.INI.
    type: path
    required: true
  locked:
    description:
      - The groups to lock (hide), each by its title, without regard to case, or by
        its entry, for example C(Group7), which tells two groups of one title apart.
      - A group not listed keeps its state, unless C(exclusive) is true.
    type: list
    elements: str
    default: []
  exclusive:
    description:
      - When true, every group not in C(locked) is shown and every restriction not
        named in C(restrictions) is set to 0, so the installation matches the
        profile exactly, whatever was changed by hand.
      - When false, groups and restrictions the profile does not name stay as they are.
    type: bool
    default: false
  restrictions:
    description:
      - Program Manager's restrictions. One left out keeps its value, unless
        C(exclusive) is true.
    type: dict
    suboptions:
      no_run:
        description: Removes Run from the File menu (C(NoRun)).
        type: bool
      no_close:
        description: Stops Program Manager from being closed (C(NoClose)).
        type: bool
      no_save_settings:
        description: Never saves the arrangement on exit (C(NoSaveSettings)).
        type: bool
      no_file_menu:
        description: Removes the File menu (C(NoFileMenu)).
        type: bool
      edit_level:
        description:
          - How much may be changed in Program Manager (C(EditLevel)), from 0
            (anything) to 4 (no group or item may be made, deleted or changed).
        type: int
        choices: [0, 1, 2, 3, 4]
  write_protect:
    description:
      - Whether PROGMAN.INI is write-protected. Left as it is when not given.
    type: bool
  save_settings:
    description:
      - Program Manager's Save Settings on Exit. Off by default, because Program
        Manager saving its groups on exit would undo the locks.
    type: bool
    default: false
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
import json
import os

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.common.text.converters import to_bytes, to_text

# The profile's keys for the module's restriction suboptions.
RESTRICTION_KEYS = (
    ('no_run', 'NoRun'),
    ('no_close', 'NoClose'),
    ('no_save_settings', 'NoSaveSettings'),
    ('no_file_menu', 'NoFileMenu'),
    ('edit_level', 'EditLevel'),
)

# pmwarden-ctl's exit codes that are answers rather than failures.
DONE = 0
WOULD_CHANGE = 3
WRONG_PASSWORD = 4
# PROGMAN.INI was written although the task fails: it did change the host.
WRITTEN_UNPROTECTED = 5


def flag(value):
    return '1' if value else '0'


def title_problem(title):
    """Why a title cannot stand on a line of the profile's [Locked], or None."""
    if not title.strip():
        return 'an empty title'
    if '\n' in title or '\r' in title:
        return 'a title with a line break in it'
    if title != title.strip():
        return 'a title with blanks around it (%r)' % title
    # The profile's reader takes such a line for a comment or a section.
    if title.startswith(';') or title.startswith('['):
        return "a title starting with '%s' (%r): name the group by its entry, e.g. Group7" % (title[0], title)
    return None


# pmwarden-ctl's hints name its own command-line options; the task's
# author sets the module's.
CTL_HINTS = (
    ('--user USER', 'the option user'),
    ('--windows-dir DIR (or $WINDIR)', 'the option windows_dir'),
    ('--wait SECONDS', 'the option wait'),
    ('--wait', 'the option wait'),
)


def in_module_terms(err):
    """pmwarden-ctl's message on one line, its hints naming the module's options."""
    lines = [line.strip() for line in err.splitlines() if line.strip()]
    text = ''
    for line in lines:
        if line.startswith('pmwarden-ctl: '):
            line = line[len('pmwarden-ctl: '):]
        text += (' ' if text.endswith('.') else '; ' if text else '') + line
    for hint, option in CTL_HINTS:
        text = text.replace(hint, option)
    return text


def build_profile(params):
    lines = ['[PMWarden]', 'Exclusive=' + flag(params['exclusive'])]
    if params['write_protect'] is not None:
        lines.append('WriteProtect=' + flag(params['write_protect']))
    lines.append('SaveSettings=' + flag(params['save_settings']))
    lines.append('[Locked]')
    lines.extend(params['locked'])
    lines.append('[Restrictions]')
    for option, key in RESTRICTION_KEYS:
        value = (params['restrictions'] or {}).get(option)
        if value is None:
            continue
        lines.append('%s=%s' % (key, value if option == 'edit_level' else flag(value)))
    return '\n'.join(lines) + '\n'


def main():
    module = AnsibleModule(
        argument_spec=dict(
            windows_dir=dict(type='path', required=True),
            locked=dict(type='list', elements='str', default=[]),
            exclusive=dict(type='bool', default=False),
            restrictions=dict(
                type='dict',
                options=dict(
                    no_run=dict(type='bool'),
                    no_close=dict(type='bool'),
                    no_save_settings=dict(type='bool'),
                    no_file_menu=dict(type='bool'),
                    edit_level=dict(type='int', choices=[0, 1, 2, 3, 4]),
                ),
            ),
            write_protect=dict(type='bool'),
            save_settings=dict(type='bool', default=False),
            password=dict(type='str', no_log=True),
            require_password=dict(type='bool', default=True, no_log=False),
            user=dict(type='str'),
            wait=dict(type='int'),
            pmwarden_ctl=dict(type='path', default='/usr/bin/pmwarden-ctl'),
        ),
        supports_check_mode=True,
    )
    params = module.params

    problems = ['locked: %s' % p for p in map(title_problem, params['locked']) if p]
    if params['wait'] is not None and params['wait'] < 0:
        problems.append('wait: %d is below 0' % params['wait'])
    if problems:
        module.fail_json(msg='; '.join(problems))

    ctl = params['pmwarden_ctl']
    if not os.path.isfile(ctl) or not os.access(ctl, os.X_OK):
        module.fail_json(msg='pmwarden-ctl is not installed at %s: give its path in pmwarden_ctl' % ctl)

    profile = build_profile(params)
    argv = [ctl, '--windows-dir', params['windows_dir'], '--json']
    if params['user'] is not None:
        argv += ['--user', params['user']]
    if params['wait'] is not None:
        argv += ['--wait', str(params['wait'])]

    # Asked before the apply, which would write an unguarded installation
    # and only then say that it has no password. status needs none.
    if params['require_password']:
        rc, out, err = module.run_command(argv + ['status'], errors='surrogate_or_replace')
        err = to_text(err).strip()
        if rc != DONE:
            module.fail_json(msg=in_module_terms(err) or 'pmwarden-ctl status ended with exit code %d and said nothing' % rc,
                             rc=rc, profile=profile)
        try:
            password_set = json.loads(out)['passwordSet']
        except (ValueError, KeyError, TypeError):
            module.fail_json(msg='pmwarden-ctl status answered what is not its JSON: %r' % out[:200],
                             rc=rc, profile=profile)
        if not password_set:
            module.fail_json(msg='no password is set for %s: anyone there can undo the locks; set one with '
                                 'pmwarden-ctl passwd, or set require_password to false for a host meant to '
                                 'go unguarded; nothing written' % params['windows_dir'], profile=profile)

    # The password goes through a pipe of its own: an argument or a variable
    # would show it to every user of the host in ps and /proc. The pipe is
    # given even without a password, empty, so that pmwarden-ctl answers
    # "none was given" rather than ask on a terminal the task may have.
    read_end, write_end = os.pipe()
    try:
        if params['password'] is not None:
            # Far below a pipe's buffer: the write cannot block.
            os.write(write_end, to_bytes(params['password'], errors='surrogate_or_strict') + b'\n')
        os.close(write_end)
        write_end = None
        argv += ['--password-fd', str(read_end), 'apply']
        if module.check_mode:
            argv.append('--check')
        argv.append('-')
        rc, out, err = module.run_command(argv, data=to_bytes(profile), binary_data=True,
                                          pass_fds=(read_end,), errors='surrogate_or_replace')
    finally:
        os.close(read_end)
        if write_end is not None:
            os.close(write_end)

    # pmwarden-ctl's words go in msg alone, once: a copy in stderr, which
    # Ansible repeats as stderr_lines, would bury them in a long line.
    err = to_text(err).strip()
    if rc not in (DONE, WOULD_CHANGE) or (rc == WOULD_CHANGE and not module.check_mode):
        msg = in_module_terms(err)
        if rc == WRONG_PASSWORD and msg:
            msg += ": give the installation's password in the option password"
        module.fail_json(msg=msg or 'pmwarden-ctl apply ended with exit code %d and said nothing' % rc,
                         rc=rc, profile=profile, changed=rc == WRITTEN_UNPROTECTED)

    try:
        answer = json.loads(out)
        changed = answer['changed']
    except (ValueError, KeyError, TypeError):
        module.fail_json(msg='pmwarden-ctl apply answered what is not its JSON: %r' % out[:200],
                         rc=rc, profile=profile)

    # No rc on success: Ansible takes a non-zero one for a failure, and
    # check mode's 3 (something would change) is none.
    result = dict(
        changed=bool(changed),
        before=answer.get('before'),
        after=answer.get('after'),
        password_set=answer.get('passwordSet'),
        profile=profile,
    )
    if module._diff and answer.get('diff'):
        result['diff'] = dict(prepared=answer['diff'] + moved_lines_note(answer['diff']))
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
