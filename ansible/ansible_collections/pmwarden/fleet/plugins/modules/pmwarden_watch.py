#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: 2026 PMWarden developers
# SPDX-License-Identifier: MIT
# Keeps a Windows 3.x installation as its profile has it: the profile and the
# password where pmwarden-watch@.service reads them, and the service running.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: pmwarden_watch
short_description: Keep a Windows 3.x installation as its lock profile has it with the PMWarden watch service
description:
  - Sets up C(pmwarden-watch@INSTANCE.service), which runs C(pmwarden-ctl watch) on one
    Windows directory and heals, within moments, whatever changes the installation away
    from its profile (an edit of PROGMAN.INI by hand, a file copied over it, its
    read-only attribute taken off).
  - The instance is the Windows directory as C(systemd-escape --path) names it; the
    profile is written to C(CONFIG_DIR/INSTANCE.profile) and the password to
    C(CONFIG_DIR/INSTANCE.password), where the unit reads them, each root's alone
    (mode 0600), written whole or not at all. No file is written anywhere else,
    whatever the Windows directory's name holds.
  - The profile is checked against the installation, and the password against its
    C(pmwarden), before anything is written (C(pmwarden-ctl apply --check)); a profile
    naming a group that is not there, or a wrong password, fails the task and leaves
    the host as it was.
  - Enables and starts the service when it is not, and waits until the watch runs.
    A changed profile is written in place of the old one and read again by the running
    watch itself; a changed password is handed to the service by restarting it, since
    systemd gives it the password at its start.
  - A second run with the same options changes nothing and touches no file.
  - With O(state=absent), stops and disables the service and removes both files.
version_added: "1.0.0"
author:
  - PMWarden developers (!UNKNOWN)
requirements:
  - The C(pmwarden-ctl) package 2.3 or later on the managed host, which installs the
    unit C(pmwarden-watch@.service), and systemd.
  - Root on the managed host (C(become)).
extends_documentation_fragment:
  - pmwarden.fleet.profile
options:
  windows_dir:
    description:
      - The Windows directory, the folder that holds PROGMAN.INI, as an absolute path.
      - It names the service's instance through C(systemd-escape --path); a path that is
        not normalized (one with C(..) in it) is refused.
    type: path
    required: true
  state:
    description:
      - V(present) installs the profile and the password and keeps the service enabled
        and running; V(absent) stops and disables it and removes both files.
    type: str
    choices: [present, absent]
    default: present
  password:
    description:
      - The password set in the installation's C(pmwarden). Needed when one is set;
        keep it in an Ansible vault.
      - Written to the password file and checked through a pipe of its own
        (C(--password-fd)), never on a command line, in an environment, in the task's
        result or in its diff.
    type: str
  require_password:
    description:
      - Whether the task fails on an installation whose C(pmwarden) has no password
        set, before anything is written. Without one, anyone on the host can undo
        the locks, and a watch would only heal them back.
      - Set it to false only for a host that is meant to go unguarded; its password
        file is then empty.
    type: bool
    default: true
  timeout:
    description:
      - Seconds to wait, after starting the service, for the watch to run on the
        installation (as C(pmwarden-ctl status) tells it).
    type: int
    default: 10
  config_dir:
    description:
      - The folder the unit reads the profile and the password from. The unit's is
        C(/etc/pmwarden); another one is for tests on a host without systemd.
      - Made root's alone (0700) when missing; one that others than its owner may
        write is refused.
    type: path
    default: /etc/pmwarden
  systemctl:
    description:
      - The C(systemctl) to run, by name on the PATH or by path.
    type: str
    default: systemctl
  pmwarden_ctl:
    description:
      - The pmwarden-ctl that checks the profile and the password and tells whether
        the watch runs. The service itself runs C(/usr/bin/pmwarden-ctl).
    type: path
    default: /usr/bin/pmwarden-ctl
notes:
  - The unit has no reload; the watch reads its profile file again whenever it
    changes, and keeps the profile it read before when the new one cannot be taken.
  - The state the watch keeps under C(/var/lib/pmwarden-watch/INSTANCE) stays after
    O(state=absent); C(systemctl clean --what=state) removes it.
  - C(pmwarden-ctl status) on the host says whether a watch runs, and
    C(journalctl -u pmwarden-watch@INSTANCE.service) shows one line for each heal.
attributes:
  check_mode:
    support: full
    description: Checks the profile and the password, says what it would write and run in O(actions); writes and runs nothing.
  diff_mode:
    support: full
    description: The change of the profile file; never the password's.
seealso:
  - module: pmwarden.fleet.pmwarden_profile
'''

EXAMPLES = r'''
- name: Keep the lab's installation locked, healing every change made by hand
  pmwarden.fleet.pmwarden_watch:
    windows_dir: /srv/win31/WINDOWS
    locked: [Games, Accessories]
    exclusive: true
    restrictions:
      no_run: true
      edit_level: 4
    write_protect: true
    password: "{{ pmwarden_password }}"
  become: true

- name: Stop watching it
  pmwarden.fleet.pmwarden_watch:
    windows_dir: /srv/win31/WINDOWS
    state: absent
  become: true
'''

RETURN = r'''
instance:
  description: The service's instance, the Windows directory as C(systemd-escape --path) names it.
  returned: always
  type: str
  sample: srv-win31-WINDOWS
unit:
  description: The service.
  returned: always
  type: str
  sample: pmwarden-watch@srv-win31-WINDOWS.service
windows_dir:
  description: The Windows directory as the service sees it (the instance unescaped).
  returned: always
  type: str
  sample: /srv/win31/WINDOWS
profile_file:
  description: Where the profile is kept.
  returned: always
  type: str
  sample: /etc/pmwarden/srv-win31-WINDOWS.profile
password_file:
  description: Where the password is kept (its content is never returned).
  returned: always
  type: str
  sample: /etc/pmwarden/srv-win31-WINDOWS.password
profile:
  description: The profile the watch keeps.
  returned: when state is present
  type: str
  sample: "[PMWarden]\nExclusive=1\nSaveSettings=0\n[Locked]\nGames\n[Restrictions]\n"
password_set:
  description: Whether the installation's C(pmwarden) has a password set.
  returned: when state is present
  type: bool
  sample: true
actions:
  description:
    - What the task did, or in check mode would do, in order; empty when nothing
      was to be done.
  returned: always
  type: list
  elements: str
  sample: ["write /etc/pmwarden/srv-win31-WINDOWS.profile", "write /etc/pmwarden/srv-win31-WINDOWS.password",
           "systemctl enable --now pmwarden-watch@srv-win31-WINDOWS.service"]
enabled:
  description: Whether the service is enabled after the task (in check mode, would be).
  returned: always
  type: bool
  sample: true
active:
  description: Whether the service runs after the task (in check mode, would run).
  returned: always
  type: bool
  sample: true
rc:
  description: The exit code of the command that failed.
  returned: when pmwarden-ctl or systemctl failed
  type: int
  sample: 4
'''

import errno
import hmac
import json
import os
import stat
import tempfile
import time

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.common.text.converters import to_bytes, to_native, to_text
from ansible_collections.pmwarden.fleet.plugins.module_utils.pmwarden import (
    DONE, WOULD_CHANGE, WRONG_PASSWORD,
    build_profile, check_ctl, in_module_terms, profile_options, profile_problems, read_answer, run_with_lines)

UNIT = 'pmwarden-watch@%s.service'
# A file name's bound: the instance names two files and the unit.
NAME_MAX = 255
# No profile of ours comes near it: a larger file is not one to compare with.
READ_MAX = 1 << 20
# systemctl is-enabled's words for a unit that would start at boot.
ENABLED = ('enabled', 'enabled-runtime')


class Task(object):
    def __init__(self, module):
        self.module = module
        self.params = module.params
        self.actions = []
        self.result = {}

    def fail(self, msg, **extra):
        result = dict(self.result)
        result.update(extra)
        result['actions'] = self.actions
        self.module.fail_json(msg=msg, **result)

    # The instance, from systemd's own tool: the path is never made into a
    # file name here, so no name in it can reach out of config_dir.
    def instance(self):
        windows_dir = self.params['windows_dir']
        if not os.path.isabs(windows_dir):
            self.fail('windows_dir: %s is not an absolute path: give the whole path, from /' % windows_dir)
        tool = self.module.get_bin_path('systemd-escape', required=True)
        rc, out, err = self.module.run_command([tool, '--path', '--', windows_dir], errors='surrogate_or_replace')
        instance = to_text(out).rstrip('\n')
        if rc != 0 or not instance:
            self.fail('windows_dir: systemd-escape cannot name a service after %s: %s'
                      % (windows_dir, to_text(err).strip() or 'exit code %d' % rc), rc=rc)
        if '/' in instance or '\n' in instance or '\0' in instance or instance in ('.', '..'):
            self.fail('windows_dir: systemd-escape named %s with %r, which is no file name' % (windows_dir, instance))
        longest = max(len(to_bytes(UNIT % instance)), len(to_bytes(instance + '.password')))
        if longest > NAME_MAX:
            self.fail('windows_dir: the service named after %s would have a name of %d bytes, above the %d a '
                      'file name may have: keep the installation in a folder with a shorter path'
                      % (windows_dir, longest, NAME_MAX))
        rc, out, err = self.module.run_command([tool, '--path', '--unescape', '--', instance],
                                               errors='surrogate_or_replace')
        if rc != 0:
            self.fail('windows_dir: systemd-escape cannot read back its name %s: %s'
                      % (instance, to_text(err).strip()), rc=rc)
        # The folder as the unit's %f gives it to the watch.
        return instance, to_text(out).rstrip('\n')

    def config_dir(self):
        path = self.params['config_dir']
        if not os.path.isabs(path):
            self.fail('config_dir: %s is not an absolute path' % path)
        try:
            st = os.stat(path)
        except OSError as e:
            if e.errno != errno.ENOENT:
                self.fail('config_dir: cannot look at %s: %s' % (path, to_native(e.strerror)))
            return False
        if not stat.S_ISDIR(st.st_mode):
            self.fail('config_dir: %s is not a folder' % path)
        if st.st_uid not in (0, os.geteuid()) or st.st_mode & 0o022:
            self.fail('config_dir: %s may be written by others than root, who could then choose what the '
                      'watch keeps: chown root %s and chmod 700 %s' % (path, path, path))
        return True

    def systemctl(self, *args, **kwargs):
        tool = self.params['systemctl']
        if '/' not in tool:
            tool = self.module.get_bin_path(tool, required=True)
        rc, out, err = self.module.run_command([tool] + list(args), errors='surrogate_or_replace')
        out, err = to_text(out).strip(), to_text(err).strip()
        if kwargs.get('query'):
            return rc, out, err
        if rc != 0:
            self.fail('systemctl %s failed: %s' % (' '.join(args), in_module_terms(err) or 'exit code %d' % rc),
                      rc=rc)
        return rc, out, err

    def unit_state(self, unit, present):
        """(enabled, active) as systemctl tells them."""
        rc, enabled, err = self.systemctl('is-enabled', unit, query=True)
        if enabled in ('masked', 'masked-runtime') and present:
            self.fail('%s is masked: systemctl unmask it first, or set state to absent' % unit)
        if not enabled or enabled == 'not-found':
            if present:
                self.fail('systemctl knows no %s (%s): install the pmwarden-ctl package, which brings '
                          'pmwarden-watch@.service' % (unit, err or enabled or 'exit code %d' % rc), rc=rc)
            enabled = 'not-found'
        rc, active, err = self.systemctl('is-active', unit, query=True)
        if not active:
            self.fail('systemctl cannot tell whether %s runs: %s' % (unit, err or 'exit code %d' % rc), rc=rc)
        return enabled in ENABLED, active

    def validate(self, windows_dir, profile):
        """Checks the profile against the installation and the password against its
        pmwarden, as the watch will take them. Returns whether a password is set."""
        params = self.params
        check_ctl(self.module, params['pmwarden_ctl'])
        passwords = [] if params['password'] is None else [params['password']]
        argv = [params['pmwarden_ctl'], '--windows-dir', windows_dir, '--json', 'apply', '--check', '-']
        rc, out, err = run_with_lines(self.module, argv, passwords, data=profile)
        if rc not in (DONE, WOULD_CHANGE):
            msg = in_module_terms(err) or 'pmwarden-ctl apply --check ended with exit code %d and said nothing' % rc
            if rc == WRONG_PASSWORD:
                msg += ": give the installation's password in the option password"
            # pmwarden-ctl says so itself of a profile it refuses.
            if not msg.endswith('nothing written'):
                msg += '; nothing written'
            self.fail(msg, rc=rc)
        answer = read_answer(out, 'apply --check', lambda msg: self.fail(msg, rc=rc))
        if 'passwordSet' not in answer:
            self.fail('pmwarden-ctl apply --check answered what is not its JSON: %r' % out[:200], rc=rc)
        if params['require_password'] and not answer['passwordSet']:
            self.fail('no password is set for %s: anyone there can undo the locks; set one with pmwarden-ctl '
                      'passwd, or set require_password to false for a host meant to go unguarded; nothing '
                      'written' % windows_dir)
        return bool(answer['passwordSet'])

    def wait_running(self, windows_dir, unit):
        argv = [self.params['pmwarden_ctl'], '--windows-dir', windows_dir, '--json', 'status']
        end = time.time() + self.params['timeout']
        while True:
            rc, out, err = self.module.run_command(argv, errors='surrogate_or_replace')
            try:
                running = rc == DONE and json.loads(out).get('watchRunning') is True
            except (ValueError, AttributeError):
                running = False
            if running:
                return
            if time.time() >= end:
                break
            time.sleep(0.2)
        self.fail('%s started, but no watch runs on %s after %d s: see journalctl -u %s, or give it longer in '
                  'timeout' % (unit, windows_dir, self.params['timeout'], unit))


def read_own(path):
    """The file's bytes when it is a regular file of ours, mode 0600, else None:
    anything else is rewritten. A link is never followed."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | getattr(os, 'O_CLOEXEC', 0) | os.O_NONBLOCK)
    except OSError as e:
        if e.errno in (errno.ENOENT, errno.ELOOP):
            return None
        raise
    try:
        st = os.fstat(fd)
        if not stat.S_ISREG(st.st_mode) or stat.S_IMODE(st.st_mode) != 0o600 or st.st_uid != os.geteuid():
            return None
        data = b''
        while len(data) <= READ_MAX:
            chunk = os.read(fd, 65536)
            if not chunk:
                return data
            data += chunk
        return None
    finally:
        os.close(fd)


def exists(path):
    return os.path.lexists(path)


def write_whole(folder, path, data):
    """path holds data, mode 0600, or stays as it was: written beside it and
    renamed over it, the folder synced so that the rename lasts."""
    fd, temp = tempfile.mkstemp(prefix='.' + os.path.basename(path) + '.', dir=folder)
    try:
        os.fchmod(fd, 0o600)
        view = memoryview(data)
        while view:
            view = view[os.write(fd, view):]
        os.fsync(fd)
        os.close(fd)
        fd = None
        os.rename(temp, path)
        temp = None
    finally:
        if fd is not None:
            os.close(fd)
        if temp is not None:
            os.unlink(temp)
    sync_folder(folder)


def sync_folder(folder):
    fd = os.open(folder, os.O_RDONLY | getattr(os, 'O_DIRECTORY', 0))
    try:
        os.fsync(fd)
    finally:
        os.close(fd)


def main():
    argument_spec = dict(
        windows_dir=dict(type='path', required=True),
        state=dict(type='str', choices=['present', 'absent'], default='present'),
    )
    argument_spec.update(profile_options())
    argument_spec.update(
        password=dict(type='str', no_log=True),
        require_password=dict(type='bool', default=True, no_log=False),
        timeout=dict(type='int', default=10),
        config_dir=dict(type='path', default='/etc/pmwarden'),
        systemctl=dict(type='str', default='systemctl'),
        pmwarden_ctl=dict(type='path', default='/usr/bin/pmwarden-ctl'),
    )
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True)
    params = module.params
    task = Task(module)
    present = params['state'] == 'present'

    problems = profile_problems(params) if present else []
    if params['timeout'] < 0:
        problems.append('timeout: %d is below 0' % params['timeout'])
    # The unit's password file is one line: a break would cut the password.
    if params['password'] is not None and ('\n' in params['password'] or '\r' in params['password']):
        problems.append('password: it holds a line break, which a password cannot')
    if problems:
        task.fail('; '.join(problems))

    instance, windows_dir = task.instance()
    folder = params['config_dir']
    unit = UNIT % instance
    profile_file = os.path.join(folder, instance + '.profile')
    password_file = os.path.join(folder, instance + '.password')
    task.result.update(instance=instance, unit=unit, windows_dir=windows_dir,
                       profile_file=profile_file, password_file=password_file)
    folder_there = task.config_dir()
    enabled, active = task.unit_state(unit, present)
    running = active == 'active'
    check = module.check_mode
    diff = None

    if present:
        profile = build_profile(params)
        task.result['profile'] = profile
        task.result['password_set'] = task.validate(windows_dir, profile)
        new_profile = to_bytes(profile)
        new_password = b'' if params['password'] is None else to_bytes(params['password']) + b'\n'
        try:
            old_profile = read_own(profile_file) if folder_there else None
            old_password = read_own(password_file) if folder_there else None
        except OSError as e:
            task.fail('config_dir: cannot read %s: %s' % (e.filename, to_native(e.strerror)))
        profile_changed = old_profile != new_profile
        # Told apart without a shortcut that would time the password.
        password_changed = old_password is None or not hmac.compare_digest(old_password, new_password)
        if profile_changed:
            before = '' if old_profile is None else to_text(old_profile, errors='surrogate_or_replace')
            diff = dict(before=before, after=profile, before_header=profile_file, after_header=profile_file)
        if not folder_there:
            task.actions.append('make %s (0700)' % folder)
            if not check:
                try:
                    os.makedirs(folder, 0o700)
                except OSError as e:
                    task.fail('config_dir: cannot make %s: %s' % (folder, to_native(e.strerror)))
        # The password first: a watch that starts between the two writes
        # finds the new profile with the password that goes with it.
        for changed, path, data in ((password_changed, password_file, new_password),
                                    (profile_changed, profile_file, new_profile)):
            if changed:
                task.actions.append('write %s' % path)
                if not check:
                    try:
                        write_whole(folder, path, data)
                    except OSError as e:
                        task.fail('config_dir: cannot write %s: %s' % (path, to_native(e.strerror)))
        # systemd hands the password over at the start alone; the profile
        # the running watch reads again by itself.
        commands = []
        if running and password_changed:
            commands.append(['restart', unit])
        if not enabled:
            commands.append(['enable', '--now', unit])
        elif not running:
            commands.append(['start', unit])
        for command in commands:
            task.actions.append('systemctl ' + ' '.join(command))
            if not check:
                task.systemctl(*command)
        if commands and not check:
            task.wait_running(windows_dir, unit)
        task.result.update(enabled=True, active=True)
    else:
        if enabled or active not in ('inactive', 'failed'):
            command = ['disable', '--now', unit]
            task.actions.append('systemctl ' + ' '.join(command))
            if not check:
                task.systemctl(*command)
        old_profile = None
        if exists(profile_file):
            try:
                old_profile = read_own(profile_file)
            except OSError:
                old_profile = None
            diff = dict(before='' if old_profile is None else to_text(old_profile, errors='surrogate_or_replace'),
                        after='', before_header=profile_file, after_header=profile_file)
        for path in (profile_file, password_file):
            if exists(path):
                task.actions.append('remove %s' % path)
                if not check:
                    try:
                        os.unlink(path)
                    except OSError as e:
                        task.fail('config_dir: cannot remove %s: %s' % (path, to_native(e.strerror)))
        if folder_there and not check and task.actions:
            sync_folder(folder)
        task.result.update(enabled=False, active=False)

    result = dict(task.result, changed=bool(task.actions), actions=task.actions)
    if module._diff and diff is not None:
        result['diff'] = diff
    module.exit_json(**result)


if __name__ == '__main__':
    main()
