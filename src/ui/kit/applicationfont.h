#pragma once

#include <QFont>

#include <thread>

// Reads the desktop's font configuration (fontconfig's files and caches) on
// a thread of its own, made before the application object: connecting to the
// display takes longer than the reading, so the first text measured finds
// the configuration loaded instead of paying for it on the GUI thread.
// wait() (or the destructor) returns once it is read; call it before the
// first font is used, so the two threads never both build a configuration.
class FontConfigPreload
{
public:
    FontConfigPreload();
    ~FontConfigPreload();
    FontConfigPreload(const FontConfigPreload &) = delete;
    FontConfigPreload &operator=(const FontConfigPreload &) = delete;

    void wait();

private:
    std::thread m_thread;
};

// Gives the application its typeface: a Simplified Chinese sans-serif that
// also carries Latin letters, so Han characters always take their mainland
// forms (a Japanese or Traditional fallback can otherwise be picked by the
// locale) and one face serves a mixed line instead of two. The size stays
// the desktop's. Families that are not installed are skipped; with none of
// them the desktop's own font stays.
void useApplicationFont();

// `base` at `size` pixels (half pixels rounded, at least 1) and `weight`:
// how every screen asks for one of its text sizes.
QFont pixelFont(const QFont &base, qreal size, QFont::Weight weight = QFont::Normal);

// The weight of the face that `font`'s family shows for `weight`: the
// nearest weight the family has, when one is nearest (a family with only
// Regular and Bold shows Medium as Regular and DemiBold as Bold). Asking for
// it instead of `weight` draws the same glyphs, but text of one face and size
// then shares one font engine and one glyph cache, which start-up feels.
QFont::Weight faceWeight(const QFont &font, QFont::Weight weight);
