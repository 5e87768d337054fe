#!/usr/bin/python3
# The room report's filters (plugins/filter/room_report.py) on results as
# pmwarden_info and Ansible register them: a row per installation, a host
# that was not reached or not read a row too, the module's option names
# said as the playbook's variables, and every value from a PC's files
# escaped for the terminal and the page, and kept from the templater.
# Usage: room_report_test.py   (with Ansible importable, as /usr/bin/python3 has it)
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'ansible'))
try:
    from ansible.utils.unsafe_proxy import AnsibleUnsafe
    from ansible_collections.pmwarden.fleet.plugins.filter import room_report as rr
except ImportError as e:
    sys.exit('FAIL: cannot import Ansible or the collection (%s): scripts/install-deps.sh installs ansible-core' % e)


def state(locked, protection='on', password=True):
    return {'locked': locked, 'protection': protection, 'passwordSet': password, 'watchRunning': False}


def read_ok(item, locked, drift=None, findings=(), heals=0, refused=0, last_heal=None):
    result = {'item': item, 'changed': False, 'state': state(locked), 'findings': list(findings),
              'counts': {'heals': heals, 'refused_passwords': refused, 'refused': 0},
              'last_heal': last_heal, 'events': []}
    if drift is not None:
        result['drift'] = drift
    return result


TITLE = u'<b>"Games" & {{ lookup(\'pipe\', \'id\') }}\x1b[2J\x9b'

HOSTVARS = {
    'two': {'pmwarden_windows_dirs': ['/a/WINDOWS', '/b/WINDOWS'],
            'pmwarden_read': {'results': [
                read_ok('/a/WINDOWS', [TITLE, 'Accessories'],
                        drift=[{'kind': 'profileDrift', 'message': 'Profile: NoRun=0; the profile has NoRun=1'}],
                        findings=[{'kind': 'protectionHalf', 'message': 'PROGMAN.INI: half set'}],
                        heals=2, refused=3, last_heal='2026-12-25T10:00:00Z'),
                {'item': '/b/WINDOWS', 'failed': False, 'rc': 1,
                 'msg': 'Cannot examine "/b": No such file or directory. Give the Windows directory '
                        'with the option windows_dir; nothing done'},
            ]}},
    'off': {'pmwarden_windows_dirs': ['/c/WINDOWS'],
            'pmwarden_read': {'changed': False, 'msg': 'All items completed', 'results': [
                {'item': '/c/WINDOWS', 'unreachable': True,
                 'msg': 'Failed to connect to the host via ssh:\r\nNo route to host'}]}},
    'none': {'pmwarden_read': {'results': [], 'skipped': True, 'msg': 'No items in the list'}},
    'unprofiled': {'pmwarden_windows_dirs': ['/d/WINDOWS'],
                   'pmwarden_read': {'results': [read_ok('/d/WINDOWS', [])]}},
    'missed': {'pmwarden_windows_dirs': ['/e/WINDOWS']},
}


class RoomRows(unittest.TestCase):
    def setUp(self):
        self.rows = rr.room_rows(HOSTVARS, ['two', 'off', 'none', 'unprofiled', 'missed', 'unknown'])

    def test_rows(self):
        got = [(r['host'], r['windows_dir'], r['reachable'], r['locked'], r['drift_count'], r['heals'],
                r['refused_passwords'], r['last_heal']) for r in self.rows]
        self.assertEqual(got, [
            ('two', '/a/WINDOWS', True, [TITLE, 'Accessories'], 1, 2, 3, '2026-12-25T10:00:00Z'),
            ('two', '/b/WINDOWS', True, None, None, None, None, None),
            ('off', '/c/WINDOWS', False, None, None, None, None, None),
            ('none', None, True, None, None, None, None, None),
            ('unprofiled', '/d/WINDOWS', True, [], None, 0, 0, None),
            ('missed', None, True, None, None, None, None, None),
            ('unknown', None, True, None, None, None, None, None),
        ])
        self.assertEqual(self.rows[0]['drift'], ['NoRun=0; the profile has NoRun=1'])
        self.assertEqual(self.rows[0]['findings'], ['PROGMAN.INI: half set'])

    def test_errors_in_the_playbooks_terms(self):
        cases = [
            (1, 'Cannot examine "/b": No such file or directory. Give the Windows directory with '
                'pmwarden_windows_dirs; nothing done'),
            (2, 'Failed to connect to the host via ssh: No route to host'),
            (3, 'no Windows directory is given: set pmwarden_windows_dirs in the inventory'),
            (5, 'not read: the host was not in the play that reads the room'),
            (6, 'not read: the host was not in the play that reads the room'),
        ]
        for index, error in cases:
            self.assertEqual(self.rows[index]['error'], error, index)
        self.assertIsNone(self.rows[0]['error'])

    def test_rows_stay_text_for_the_templater(self):
        self.assertIsInstance(self.rows[0]['locked'][0], AnsibleUnsafe)
        self.assertIsInstance(self.rows[1]['error'], AnsibleUnsafe)

    def test_hosts_must_be_a_list(self):
        with self.assertRaises(Exception):
            rr.room_rows(HOSTVARS, 'two')


class RoomForms(unittest.TestCase):
    def setUp(self):
        rows = rr.room_rows(HOSTVARS, ['two', 'off', 'unprofiled'])
        self.report = {'generated': '2026-12-25T12:00:00Z', 'since': '24h', 'hosts': rows,
                       'profile': {'locked': ['Games'], 'restrictions': {'no_run': True}}}

    def test_table(self):
        lines = rr.room_table(self.report)
        self.assertIsInstance(lines[0], AnsibleUnsafe)
        self.assertEqual(lines[0], 'PMWarden room report, 2026-12-25T12:00:00Z; heals and refused passwords since 24h')
        self.assertEqual(lines[1].split(), ['HOST', 'WINDOWS', 'DIRECTORY', 'REACHABLE', 'LOCKED', 'PROTECTION',
                                            'PASSWORD', 'DRIFT', 'FINDINGS', 'LAST', 'HEAL', 'HEALS',
                                            'REFUSED', 'PASSWORDS'])
        self.assertTrue(re.match(r'two +/a/WINDOWS +yes +<b>', lines[2]), lines[2])
        # Columns line up under their headings.
        for heading, row, value in (('REACHABLE', 2, 'yes'), ('REACHABLE', 4, 'no'), ('LAST HEAL', 2, '2026-')):
            self.assertEqual(lines[1].index(heading), lines[row].index(value), (heading, lines[row]))
        self.assertIn('<b>"Games" & {{ lookup(\'pipe\', \'id\') }}\\x1b[2J\\x9b, Accessories', lines[2])
        self.assertTrue(re.search(r' 1 +1 +2026-12-25T10:00:00Z +2 +3$', lines[2]), lines[2])
        self.assertTrue(re.match(r'two +/b/WINDOWS +error +- ', lines[3]), lines[3])
        self.assertTrue(re.match(r'off +/c/WINDOWS +no +- ', lines[4]), lines[4])
        # No profile, no drift count; an empty list of locked groups said so.
        self.assertTrue(re.match(r'unprofiled +/d/WINDOWS +yes +\(none\) +on +yes +- +0 +- +0 +0$', lines[5]),
                        lines[5])
        self.assertIn('two /a/WINDOWS: drift: NoRun=0; the profile has NoRun=1', lines)
        self.assertIn('two /a/WINDOWS: finding: PROGMAN.INI: half set', lines)
        self.assertIn('off /c/WINDOWS: unreachable: Failed to connect to the host via ssh: No route to host', lines)
        for line in lines:
            self.assertIsNone(re.search(u'[\x00-\x1f\x7f-\x9f]', line), repr(line))

    def test_page(self):
        page = rr.room_html(self.report)
        self.assertIsInstance(page, AnsibleUnsafe)
        self.assertIn(u'&lt;b&gt;&quot;Games&quot; &amp; {{ lookup(&#x27;pipe&#x27;, &#x27;id&#x27;) }}'
                      u'\\x1b[2J\\x9b', page)
        self.assertNotIn(u'<b>', page)
        self.assertIsNone(re.search(u'[\x00-\x08\x0b-\x1f\x7f-\x9f]', page))
        for outside in ('<script', '<link', '<img', 'src=', 'http:', 'https:', 'url('):
            self.assertNotIn(outside, page.lower())
        self.assertEqual(page.count(u'<tr class="off">'), 1)
        self.assertEqual(page.count(u'<tr class="error">'), 1)
        self.assertIn(u'<td class="dir">/a/<wbr>WINDOWS</td>', page)
        self.assertIn(u'4 installations on 3 hosts: 2 read, 2 not (1 on a host not reached); 1 with drift; '
                      u'3 refused passwords since 24h.', page)
        self.assertIn(u'Profile: locked: Games; restrictions: no_run=true', page)
        self.assertIn(u'<li>NoRun=0; the profile has NoRun=1</li>', page)


if __name__ == '__main__':
    unittest.main(verbosity=1)
