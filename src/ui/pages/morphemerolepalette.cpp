/*
 * Turns a morpheme's role text into its chip colours in two steps. kind() runs substring tests
 * from top to bottom, so their order settles a role that several would match, and colors() maps
 * the result to a fixed tint or to palette colours. No state is kept: the affix and neutral
 * colours are read from Palette at each call.
 */
#include "ui/pages/morphemerolepalette.h"

#include "ui/kit/palette.h"

namespace MorphemeRolePalette {

namespace {

// Matches the full word anywhere, or the one-character head when a slash touches it. "动/名" thus
// names both a verb and a noun, and kind() answers Verb because it tests that first; a bare "动"
// matches nothing.
bool names(const QString &role, const char *word, const char *head)
{
    const QString full = QString::fromUtf8(word);
    const QString single = QString::fromUtf8(head);
    return role.contains(full) || role.contains(single + QLatin1Char('/')) || role.contains(QLatin1Char('/') + single);
}

QColor rgb(double r, double g, double b, double alpha = 1)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(alpha));
}

QColor faded(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

Kind kind(const QString &role)
{
    if (names(role, "动词", "动"))
        return Kind::Verb;
    if (names(role, "副词", "副"))
        return Kind::Adverb;
    if (names(role, "形容词", "形"))
        return Kind::Adjective;
    if (names(role, "名词", "名"))
        return Kind::Noun;
    if (role.contains(QStringLiteral("否定")))
        return Kind::Negation;
    if (role.contains(QStringLiteral("数词")))
        return Kind::Numeral;
    // Compared whole: "名词后缀" has already returned Noun, and a longer text such as "复数后缀" falls
    // through to Neutral.
    if (role == QStringLiteral("前缀") || role == QStringLiteral("后缀") || role == QStringLiteral("词缀"))
        return Kind::Affix;
    return Kind::Neutral;
}

Colors colors(const QString &role)
{
    const auto tinted = [](double r, double g, double b, double fill, double line, double fr, double fg, double fb) {
        return Colors{rgb(r, g, b, fill), rgb(r, g, b, line), rgb(fr, fg, fb)};
    };
    switch (kind(role)) {
    case Kind::Verb:
        return tinted(0.06, 0.68, 0.44, 0.14, 0.38, 0.05, 0.49, 0.33);
    case Kind::Adverb:
        return tinted(0.56, 0.24, 0.86, 0.13, 0.36, 0.47, 0.14, 0.78);
    case Kind::Adjective:
        return tinted(0.94, 0.60, 0.05, 0.15, 0.42, 0.68, 0.35, 0.03);
    case Kind::Noun:
        return tinted(0.05, 0.56, 0.86, 0.13, 0.36, 0.02, 0.42, 0.64);
    case Kind::Negation:
        return tinted(0.90, 0.20, 0.34, 0.13, 0.38, 0.74, 0.10, 0.24);
    case Kind::Numeral:
        return tinted(0.06, 0.64, 0.60, 0.14, 0.36, 0.05, 0.46, 0.43);
    case Kind::Affix:
        return {faded(Palette::accent(), 0.13), faded(Palette::accent(), 0.35), Palette::deep()};
    case Kind::Neutral:
        break;
    }
    return {faded(Palette::muted(), 0.12), Palette::border(), Palette::muted()};
}

} // namespace MorphemeRolePalette
