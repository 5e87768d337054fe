# -*- coding: utf-8 -*-
# Copyright: 2026 PMWarden developers
# SPDX-License-Identifier: MIT
# The room report of playbooks/room-report.yml: a row for each installation
# of each host from what pmwarden_info answered there (or why it could not),
# and the report as a text table for the terminal and as an HTML page that
# needs nothing but itself, to be printed or mailed.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import html
import re

from ansible.errors import AnsibleFilterError
from ansible.module_utils.common.text.converters import to_text
from ansible.module_utils.six import string_types
from ansible.utils.unsafe_proxy import wrap_var

# C0 and C1 controls and DEL: a group title comes from a file any user of the
# PC may write, and U+009B is a terminal's CSI as much as ESC [ is.
CONTROLS = re.compile(u'[\x00-\x1f\x7f-\x9f]')
DRIFT_PREFIX = 'Profile: '


def printable(value):
    """Text with every control character shown as \\xNN instead of sent."""
    return CONTROLS.sub(lambda m: '\\x%02x' % ord(m.group(0)), to_text(value, errors='surrogate_or_replace'))


# The module's messages name its options; the report's reader sets the
# playbook's variables.
PLAYBOOK_TERMS = (
    ('the option windows_dir', 'pmwarden_windows_dirs'),
    ('the option user', 'pmwarden_user in the inventory'),
    ('the option since', 'pmwarden_report_since'),
    ('give its path in pmwarden_ctl', 'set pmwarden_ctl in the inventory'),
)


def one_line(message):
    text = ' '.join(to_text(message).split())
    for option, variable in PLAYBOOK_TERMS:
        text = text.replace(option, variable)
    return text


def message_of(finding):
    text = to_text(finding.get('message') or finding.get('kind') or 'a finding without words')
    return text[len(DRIFT_PREFIX):] if text.startswith(DRIFT_PREFIX) else text


def empty_row(host, windows_dir):
    return dict(host=host, windows_dir=windows_dir, reachable=True, error=None, locked=None,
                protection=None, password_set=None, watch_running=None, drift_count=None, drift=[],
                findings=[], last_heal=None, heals=None, refused_passwords=None, refused=None)


def row_of(host, windows_dir, result):
    """One installation's row from pmwarden_info's answer for it."""
    row = empty_row(host, windows_dir)
    if result.get('unreachable'):
        row.update(reachable=False, error=one_line(result.get('msg') or 'unreachable'))
        return row
    state = result.get('state')
    if not isinstance(state, dict):
        row['error'] = one_line(result.get('msg') or 'pmwarden_info answered without a state')
        return row
    drift = result.get('drift')
    counts = result.get('counts') or {}
    row.update(
        locked=[to_text(t) for t in state.get('locked') or []],
        protection=state.get('protection'),
        password_set=state.get('passwordSet'),
        watch_running=state.get('watchRunning'),
        # None: no profile was compared with.
        drift_count=None if drift is None else len(drift),
        drift=[message_of(f) for f in drift or []],
        findings=[one_line(message_of(f)) for f in result.get('findings') or []],
        last_heal=result.get('last_heal'),
        heals=counts.get('heals'),
        refused_passwords=counts.get('refused_passwords'),
        refused=counts.get('refused'),
    )
    return row


def room_rows(hostvars, hosts, register='pmwarden_read'):
    """The rows of the hosts, in their order, from the result each registered."""
    if isinstance(hosts, string_types):
        raise AnsibleFilterError('room_rows takes a list of hosts, not the text %r' % hosts)
    rows = []
    for host in hosts:
        host = to_text(host)
        facts = hostvars[host] if host in hostvars else {}
        read = facts.get(register)
        dirs = facts.get('pmwarden_windows_dirs')
        if not isinstance(read, dict):
            row = empty_row(host, None)
            row['error'] = 'not read: the host was not in the play that reads the room'
            rows.append(row)
            continue
        results = [r for r in read.get('results') or [] if isinstance(r, dict)]
        if not results:
            row = empty_row(host, None)
            if read.get('unreachable'):
                row.update(reachable=False, error=one_line(read.get('msg') or 'unreachable'))
            elif not dirs:
                row['error'] = 'no Windows directory is given: set pmwarden_windows_dirs in the inventory'
            else:
                row['error'] = one_line(read.get('msg') or 'not read')
            rows.append(row)
            continue
        for result in results:
            rows.append(row_of(host, to_text(result.get('item')), result))
    # Marked unsafe, as the results they come from were: a title such as
    # "{{ lookup('pipe', ...) }}" in a PC's group file stays text when the
    # rows are read from a fact, and is never run on the controller.
    return wrap_var(rows)


def yes_no(value):
    return '-' if value is None else 'yes' if value else 'no'


def cell_values(row):
    """The row's columns as short text, for the table and the page alike."""
    reachable = row['reachable'] and row['error'] is None
    return [
        row['host'],
        row['windows_dir'] or '-',
        'yes' if reachable else ('no' if not row['reachable'] else 'error'),
        '-' if row['locked'] is None else (', '.join(row['locked']) or '(none)'),
        row['protection'] or '-',
        yes_no(row['password_set']),
        '-' if row['drift_count'] is None else to_text(row['drift_count']),
        '-' if row['locked'] is None else to_text(len(row['findings'])),
        row['last_heal'] or '-',
        '-' if row['heals'] is None else to_text(row['heals']),
        '-' if row['refused_passwords'] is None else to_text(row['refused_passwords']),
    ]


HEADINGS = ['HOST', 'WINDOWS DIRECTORY', 'REACHABLE', 'LOCKED', 'PROTECTION', 'PASSWORD',
            'DRIFT', 'FINDINGS', 'LAST HEAL', 'HEALS', 'REFUSED PASSWORDS']


def room_table(report):
    """The report as lines of text for a terminal: a table, then what each row's
    drift, findings and errors say."""
    rows = report.get('hosts') or []
    table = [HEADINGS] + [[printable(v) for v in cell_values(r)] for r in rows]
    widths = [max(len(line[i]) for line in table) for i in range(len(HEADINGS))]
    lines = ['PMWarden room report, %s; heals and refused passwords since %s' %
             (printable(report.get('generated', '')), printable(report.get('since', '')))]
    for line in table:
        lines.append('  '.join(v.ljust(w) for v, w in zip(line, widths)).rstrip())
    for r in rows:
        where = '%s %s' % (printable(r['host']), printable(r['windows_dir'] or ''))
        where = where.strip()
        if r['error']:
            lines.append('%s: %s: %s' % (where, 'unreachable' if not r['reachable'] else 'error',
                                         printable(r['error'])))
        for what in r['drift']:
            lines.append('%s: drift: %s' % (where, printable(what)))
        for what in r['findings']:
            lines.append('%s: finding: %s' % (where, printable(what)))
    return wrap_var(lines)


def e(value):
    return html.escape(printable(value), quote=True)


def path_html(path):
    """A path that a narrow column breaks after a slash, never inside a name."""
    text = e(path)
    return text[:1] + text[1:].replace('/', '/<wbr>')


def time_html(time):
    """An ISO time as its date over its time of day: a column as narrow as the date."""
    text = e(time)
    return text.replace('T', '<br>', 1) if re.match(r'^\d{4}-\d\d-\d\dT', time or '') else text


STYLE = u'''
body { font: 11pt/1.4 "DejaVu Sans", Arial, Helvetica, sans-serif; color: #111; background: #fff; margin: 1.5em; }
h1 { font-size: 16pt; margin: 0 0 .2em; }
p.about { margin: 0 0 .3em; color: #333; }
table { border-collapse: collapse; width: 100%; margin-top: .8em; }
th, td { border: 1px solid #999; padding: .3em .45em; text-align: left; vertical-align: top; }
th { background: #e4e4e4; }
td.dir { font-family: "DejaVu Sans Mono", monospace; font-size: 9.5pt; }
td.num { text-align: right; }
td.time { white-space: nowrap; }
td.drift { min-width: 11em; }
tr.off td { background: #eee; color: #555; }
tr.error td { background: #fbe9e7; }
.bad { color: #a00; font-weight: bold; }
.warn { color: #8a5a00; }
.good { color: #176f2c; }
ul { margin: .2em 0 0; padding-left: 1.2em; }
p.legend { font-size: 9pt; color: #444; margin-top: 1em; }
@page { size: A4 landscape; margin: 12mm; }
@media print {
  body { margin: 0; font-size: 8pt; }
  h1 { font-size: 13pt; }
  th, td { padding: .2em .3em; }
  td.dir { font-size: 7.5pt; }
  td.drift { min-width: 9em; }
  th { background: #ddd; }
  tr { page-break-inside: avoid; }
}
'''


def html_cell(value, cls=None):
    return u'<td%s>%s</td>' % (' class="%s"' % cls if cls else '', value)


def listed(items, cls=None):
    return u'<ul>%s</ul>' % u''.join(u'<li%s>%s</li>' % (' class="%s"' % cls if cls else '', e(i)) for i in items)


def profile_words(profile):
    """The profile compared with, in one line, as the playbook's variable has it."""
    if not isinstance(profile, dict) or not profile:
        return u'no profile (drift is not looked for)'
    words = []
    for key in ('locked', 'exclusive', 'restrictions', 'write_protect', 'save_settings'):
        if key not in profile:
            continue
        value = profile[key]
        if isinstance(value, dict):
            value = u', '.join(u'%s=%s' % (k, to_text(v).lower()) for k, v in value.items()) or u'none'
        elif isinstance(value, (list, tuple)):
            value = u', '.join(to_text(v) for v in value) or u'none'
        else:
            value = to_text(value).lower()
        words.append(u'%s: %s' % (key, value))
    return u'; '.join(words)


def row_html(r, v):
    off = not r['reachable']
    cells = [html_cell(e(v[0])), html_cell(path_html(v[1]), 'dir'),
             html_cell(u'<span class="%s">%s</span>' % ('bad' if off or r['error'] else 'good', e(v[2])))]
    if r['error']:
        cells.append(u'<td colspan="8">%s</td>' % e(r['error']))
    else:
        protection = {'on': 'good', 'half': 'warn', 'off': 'bad'}.get(r['protection'], '')
        cells += [
            html_cell(u'<br>'.join(e(t) for t in r['locked']) or e(v[3])),
            html_cell(u'<span class="%s">%s</span>' % (protection, e(v[4]))),
            html_cell(u'<span class="%s">%s</span>' % ('good' if r['password_set'] else 'bad', e(v[5]))),
            html_cell(u'<span class="bad">%s</span>%s' % (e(v[6]), listed(r['drift'])) if r['drift'] else e(v[6]),
                      'drift'),
            html_cell(u'<span class="warn">%s</span>%s' % (e(v[7]), listed(r['findings'], 'warn'))
                      if r['findings'] else e(v[7])),
            html_cell(time_html(v[8]), 'time'),
            html_cell(e(v[9]), 'num'),
            html_cell(u'<span class="bad">%s</span>' % e(v[10]) if r['refused_passwords'] else e(v[10]), 'num'),
        ]
    cls = ' class="off"' if off else ' class="error"' if r['error'] else ''
    return u'<tr%s>%s</tr>' % (cls, u''.join(cells))


def room_html(report):
    """The report as one HTML page: inline style, no script, no link, every value escaped."""
    rows = report.get('hosts') or []
    since = e(report.get('since', ''))
    headings = [u'Host', u'Windows directory', u'Reachable', u'Locked groups', u'Protection',
                u'Password set', u'Drift from the profile', u'Findings', u'Last heal',
                u'Heals', u'Refused passwords']
    hosts = len(set(r['host'] for r in rows))
    read = sum(1 for r in rows if r['reachable'] and not r['error'])
    failed = sum(1 for r in rows if r['reachable'] and r['error'])
    unreached = sum(1 for r in rows if not r['reachable'])
    drifted = sum(1 for r in rows if r['drift'])
    refused = sum(r['refused_passwords'] or 0 for r in rows)
    summary = u'%d installation%s on %d host%s: %d read, %d not (%d on a host not reached); %d with drift; ' \
              u'%d refused password%s since %s.' % (
                  len(rows), '' if len(rows) == 1 else 's', hosts, '' if hosts == 1 else 's',
                  read, failed + unreached, unreached, drifted, refused, '' if refused == 1 else 's', since)
    return wrap_var(u''.join([
        u'<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n',
        u'<title>PMWarden room report, %s</title>\n' % e(report.get('generated', '')),
        u'<style>%s</style>\n</head>\n<body>\n' % STYLE,
        u'<h1>PMWarden room report</h1>\n',
        u'<p class="about">Read %s. %s</p>\n' % (e(report.get('generated', '')), summary),
        u'<p class="about">Profile: %s</p>\n' % e(profile_words(report.get('profile'))),
        u'<table>\n<thead><tr>%s</tr></thead>\n<tbody>\n' % u''.join(u'<th>%s</th>' % h for h in headings),
        u'\n'.join(row_html(r, cell_values(r)) for r in rows),
        u'\n</tbody>\n</table>\n',
        u'<p class="legend">Protection of PROGMAN.INI: on, off, or half when only one of its two parts is set. '
        u'Drift: each way an installation differs from the profile (- when none is given). '
        u'Last heal: the newest heal of its watch, however long ago; heals and refused passwords are '
        u'counted since %s. ' % since +
        u'A control character in a title is shown as \\xNN.</p>\n',
        u'</body>\n</html>\n',
    ]))


class FilterModule(object):
    """The room report's filters."""

    def filters(self):
        return dict(room_rows=room_rows, room_table=room_table, room_html=room_html)
