#!/usr/bin/python3
# A small GTK 3 program for the accessibility tests: a label, a button and a
# read-only text view. Once drawn it prints, one per line, a word, the
# global point of one of its characters and where the word is drawn
# ("name x y left width"), then "ready". It quits when its standard input
# ends.

import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

LABEL = "Read the manual here"
BUTTON = "Open the file"
VIEW = "First line of text\nsecond paragraph here"


def label_word(label, text, word, inside):
    # Where a label (a button's too) draws the word's characters, from its
    # layout, in screen coordinates.
    layout = label.get_layout()
    left, top = label.get_layout_offsets()
    _, ox, oy = label.get_window().get_origin()
    start = text.index(word)

    def char(index):
        rect = layout.index_to_pos(len(text[:index].encode("utf-8")))
        return rect.x / 1024, rect.y / 1024, rect.width / 1024, rect.height / 1024

    x, y, w, h = char(start + inside)
    first = char(start)[0]
    last = char(start + len(word) - 1)
    return (ox + left + x + w / 2, oy + top + y + h / 2,
            ox + left + first, last[0] + last[2] - first)


def view_word(view, word, inside):
    buffer = view.get_buffer()
    _, ox, oy = view.get_window(Gtk.TextWindowType.TEXT).get_origin()
    start = VIEW.index(word)

    def char(index):
        rect = view.get_iter_location(buffer.get_iter_at_offset(index))
        x, y = view.buffer_to_window_coords(Gtk.TextWindowType.TEXT, rect.x, rect.y)
        return ox + x, oy + y, rect.width, rect.height

    x, y, w, h = char(start + inside)
    first = char(start)[0]
    last = char(start + len(word) - 1)
    return x + w / 2, y + h / 2, first, last[0] + last[2] - first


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
    button = Gtk.Button(label=BUTTON)
    box.pack_start(button, False, False, 0)
    view = Gtk.TextView()
    view.set_editable(False)
    view.get_buffer().set_text(VIEW)
    box.pack_start(view, True, True, 0)
    window.add(box)
    window.set_default_size(420, 280)
    window.move(660, 150)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()

    def report():
        lines = [
            ("Read", label_word(label, LABEL, "Read", 1)),
            ("manual", label_word(label, LABEL, "manual", 2)),
            ("file", label_word(button.get_child(), BUTTON, "file", 1)),
            ("line", view_word(view, "line", 1)),
            ("paragraph", view_word(view, "paragraph", 4)),
        ]
        for name, values in lines:
            print(name, *(round(v) for v in values))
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
