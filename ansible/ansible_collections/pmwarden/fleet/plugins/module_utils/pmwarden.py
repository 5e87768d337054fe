# -*- coding: utf-8 -*-
# Copyright: 2026 PMWarden developers
# SPDX-License-Identifier: MIT
# What the pmwarden.fleet modules share: the lock profile made from their
# options, pmwarden-ctl run with the password on a pipe of its own, and
# pmwarden-ctl's messages told in the modules' own terms.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json
import os

from ansible.module_utils.common.text.converters import to_bytes, to_text

# The profile's keys for the restriction suboptions.
RESTRICTION_KEYS = (
    ('no_run', 'NoRun'),
    ('no_close', 'NoClose'),
    ('no_save_settings', 'NoSaveSettings'),
    ('no_file_menu', 'NoFileMenu'),
    ('edit_level', 'EditLevel'),
)

# pmwarden-ctl's exit codes.
DONE = 0
WOULD_CHANGE = 3
WRONG_PASSWORD = 4
# PROGMAN.INI was written although the command failed: it did change the host.
WRITTEN_UNPROTECTED = 5


def profile_defaults():
    """What a profile has for the options left out (a new list each time)."""
    return dict(locked=[], exclusive=False, save_settings=False)


def profile_options(defaults=True):
    """The options that say a lock profile, as each module that takes one spells them.

    Without defaults, a module whose profile is optional can tell one not
    given (every option None) from one that locks nothing; with_defaults()
    then fills them in for build_profile."""
    options = dict(
        locked=dict(type='list', elements='str'),
        exclusive=dict(type='bool'),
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
        save_settings=dict(type='bool'),
    )
    if defaults:
        for name, value in profile_defaults().items():
            options[name]['default'] = value
    return options


def profile_given(params):
    """Whether any option of profile_options(defaults=False) was given."""
    return any(params.get(name) is not None for name in profile_options())


def with_defaults(params):
    """params with the profile's defaults in place of the options left out."""
    filled = dict(params)
    for name, value in profile_defaults().items():
        if filled.get(name) is None:
            filled[name] = value
    return filled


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


def profile_problems(params):
    """What is wrong with the profile's options, one text each."""
    return ['locked: %s' % p for p in map(title_problem, params['locked']) if p]


def build_profile(params):
    """The profile file pmwarden-ctl takes, from the options of profile_options()."""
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


# pmwarden-ctl's hints name its own command-line options; the task's
# author sets the module's.
CTL_HINTS = (
    ('--user USER', 'the option user'),
    ('--windows-dir DIR (or $WINDIR)', 'the option windows_dir'),
    ('--wait SECONDS', 'the option wait'),
    ('--wait', 'the option wait'),
)


def in_module_terms(err):
    """pmwarden-ctl's message on one line, its hints naming the modules' options."""
    lines = [line.strip() for line in to_text(err).splitlines() if line.strip()]
    text = ''
    for line in lines:
        if line.startswith('pmwarden-ctl: '):
            line = line[len('pmwarden-ctl: '):]
        # A line after a full stop starts a sentence of its own.
        if text.endswith('.'):
            text += ' ' + line[:1].upper() + line[1:]
        else:
            text += ('; ' if text else '') + line
    for hint, option in CTL_HINTS:
        text = text.replace(hint, option)
    return text


def ctl_argv(params):
    """pmwarden-ctl with the options every command of a task shares."""
    argv = [params['pmwarden_ctl'], '--windows-dir', params['windows_dir'], '--json']
    if params.get('user') is not None:
        argv += ['--user', params['user']]
    if params.get('wait') is not None:
        argv += ['--wait', str(params['wait'])]
    return argv


def check_ctl(module, ctl):
    if not os.path.isfile(ctl) or not os.access(ctl, os.X_OK):
        module.fail_json(msg='pmwarden-ctl is not installed at %s: give its path in pmwarden_ctl' % ctl)


def run_with_lines(module, argv, lines, data=None):
    """Runs argv with the lines (passwords) on a pipe of its own, its number appended
    as --password-fd N after argv's options: an argument or a variable would show
    them to every user of the host in ps and /proc. The pipe is given even with
    no lines, empty, so that pmwarden-ctl answers "none was given" rather than
    ask on a terminal the task may have. Returns (rc, out, err) as text."""
    read_end, write_end = os.pipe()
    try:
        payload = b''.join(to_bytes(line, errors='surrogate_or_strict') + b'\n' for line in lines)
        # Far below a pipe's buffer: the write cannot block.
        if payload:
            os.write(write_end, payload)
        os.close(write_end)
        write_end = None
        command = argv[:1] + ['--password-fd', str(read_end)] + argv[1:]
        rc, out, err = module.run_command(command, data=None if data is None else to_bytes(data),
                                          binary_data=True, pass_fds=(read_end,),
                                          errors='surrogate_or_replace')
    finally:
        os.close(read_end)
        if write_end is not None:
            os.close(write_end)
    return rc, to_text(out), to_text(err).strip()


def read_answer(out, what, fail):
    """pmwarden-ctl's --json answer, an object; anything else is told to fail
    (a callable taking the message), which ends the task."""
    try:
        answer = json.loads(out)
    except ValueError:
        answer = None
    if not isinstance(answer, dict):
        fail('pmwarden-ctl %s answered what is not its JSON: %r' % (what, out[:200]))
    return answer
