# -*- coding: utf-8 -*-
# Copyright: 2026 PMWarden developers
# SPDX-License-Identifier: MIT
# The options that say a lock profile, documented once for every module
# that takes them as pmwarden_profile does.

from __future__ import absolute_import, division, print_function
__metaclass__ = type


class ModuleDocFragment(object):

    DOCUMENTATION = r'''
options:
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
'''
