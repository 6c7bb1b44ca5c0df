"""Prints the text of the clipboard, as a Wayland client of the compositor in
its environment sees it. A Wayland compositor offers the clipboard only to
the client that has the keyboard, so this shows a small window, which the
compositor gives the keyboard as it maps it, and reads the clipboard once it
has it. Prints an empty line when the clipboard holds no text."""
import gi

gi.require_version('Gdk', '3.0')
gi.require_version('Gtk', '3.0')
from gi.repository import GLib, Gdk, Gtk  # noqa: E402

done = False


def finish(text):
    global done
    if not done:
        done = True
        print(text if text is not None else '', flush=True)
        Gtk.main_quit()


def received(clipboard, text):
    if text is not None:
        finish(text)


def focused(window, event):
    # The offer may arrive just after the keyboard: ask now and again when
    # it changes; after two seconds without text, the clipboard has none.
    clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
    clipboard.connect('owner-change', lambda c, e: c.request_text(received))
    clipboard.request_text(received)
    GLib.timeout_add(2000, lambda: finish(None))
    return False


window = Gtk.Window(title='ph-clipboard-reader')
window.set_default_size(160, 60)
window.connect('focus-in-event', focused)
window.show_all()
Gtk.main()
