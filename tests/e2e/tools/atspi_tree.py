"""Prints, as JSON, what an assistive technology finds of the application
whose AT-SPI name or process id is given: its windows with their names, the
menu bar's items, and the documents and form fields below them (the web
process's part of the tree included), as one list of
{"role", "name", "depth"} entries, depth-first. Reaches the accessibility
bus through the session bus in its environment.

    atspi_tree.py PID [MAX_DEPTH]

Prints null when no application of that process is on the bus."""
import json
import sys

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402

# The roles a user of a screen reader meets in this test, and where the
# walk goes on below; other nodes are walked through but not printed.
SHOWN = {
    Atspi.Role.FRAME, Atspi.Role.MENU_BAR, Atspi.Role.MENU, Atspi.Role.MENU_ITEM, Atspi.Role.DOCUMENT_WEB,
    Atspi.Role.DOCUMENT_FRAME, Atspi.Role.ENTRY, Atspi.Role.PASSWORD_TEXT, Atspi.Role.PUSH_BUTTON,
    Atspi.Role.HEADING, Atspi.Role.FORM, Atspi.Role.LABEL,
}


def walk(node, depth, max_depth, out):
    if node is None or depth > max_depth:
        return
    try:
        role = node.get_role()
        name = node.get_name() or ''
    except Exception:  # a node that went away meanwhile
        return
    if role in SHOWN:
        out.append({'role': node.get_role_name(), 'name': name, 'depth': depth})
    # The items of a closed menu are walked too: a screen reader lists them.
    try:
        count = node.get_child_count()
    except Exception:
        return
    for i in range(min(count, 200)):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            continue
        walk(child, depth + 1, max_depth, out)


def main():
    pid = int(sys.argv[1])
    max_depth = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    Atspi.init()
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is None or app.get_process_id() != pid:
                continue
        except Exception:
            continue
        out = [{'role': 'application', 'name': app.get_name() or '', 'depth': 0}]
        for j in range(app.get_child_count()):
            walk(app.get_child_at_index(j), 1, max_depth, out)
        print(json.dumps(out, ensure_ascii=False))
        return
    print('null')


main()
