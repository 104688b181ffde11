#!/usr/bin/python3
# A small GTK 3 program for the hover tests: a label and a read-only text
# view. Once drawn it prints, one per line, a word and the global point of
# one of its characters ("name x y"), then "ready". It quits when its
# standard input ends.

import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

LABEL = "Read the manual here"
VIEW = "First line of text\nsecond paragraph here"


def label_point(label, index):
    # The middle of the character at `index` where the label draws its layout
    # (in its window's coordinates: a label has no window of its own).
    layout = label.get_layout()
    left, top = label.get_layout_offsets()
    byte = len(LABEL[:index].encode("utf-8"))
    rect = layout.index_to_pos(byte)
    _, ox, oy = label.get_window().get_origin()
    return (ox + left + (rect.x + rect.width // 2) // 1024,
            oy + top + (rect.y + rect.height // 2) // 1024)


def view_point(view, index):
    buffer = view.get_buffer()
    rect = view.get_iter_location(buffer.get_iter_at_offset(index))
    x, y = view.buffer_to_window_coords(Gtk.TextWindowType.TEXT, rect.x, rect.y)
    _, ox, oy = view.get_window(Gtk.TextWindowType.TEXT).get_origin()
    return ox + x + rect.width // 2, oy + y + rect.height // 2


def main():
    css = Gtk.CssProvider()
    css.load_from_data(b"* { font-size: 20px; }")
    Gtk.StyleContext.add_provider_for_screen(
        Gtk.Window().get_screen(), css, Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)

    window = Gtk.Window(title="GTK text window")
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=12)
    box.set_border_width(12)
    label = Gtk.Label(label=LABEL)
    label.set_halign(Gtk.Align.START)
    box.pack_start(label, False, False, 0)
    view = Gtk.TextView()
    view.set_editable(False)
    view.get_buffer().set_text(VIEW)
    box.pack_start(view, True, True, 0)
    window.add(box)
    window.set_default_size(420, 240)
    window.move(660, 150)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()

    def report():
        lines = [
            ("Read", label_point(label, 1)),
            ("manual", label_point(label, LABEL.index("manual") + 2)),
            ("line", view_point(view, VIEW.index("line") + 1)),
            ("paragraph", view_point(view, VIEW.index("paragraph") + 4)),
        ]
        for name, (x, y) in lines:
            print(name, int(x), int(y))
        print("ready", flush=True)
        return False

    GLib.timeout_add(800, report)

    def stdin_event(channel, condition):
        if condition & (GLib.IO_HUP | GLib.IO_ERR) or not sys.stdin.buffer.read1(64):
            Gtk.main_quit()
            return False
        return True

    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()),
                      GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR, stdin_event)
    Gtk.main()


if __name__ == "__main__":
    main()
