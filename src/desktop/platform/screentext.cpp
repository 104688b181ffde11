#include "screentext.h"

#include <QRegularExpression>

#include <cstdlib>
#include <cstring>

namespace ScreenText {

namespace {

// Letters, ASCII or full-width (an input method in full-width mode), joined
// by an apostrophe or a hyphen; invisible characters that web text puts
// inside words (a soft hyphen, zero-width spaces and joiners, a byte-order
// mark) keep a word whole. The lookup cleans them away.
const QString &wordExpression()
{
    static const QString letters = QStringLiteral("[A-Za-z\\x{FF21}-\\x{FF3A}\\x{FF41}-\\x{FF5A}]+");
    static const QString expression = letters + QStringLiteral("(?:(?:['\u2019-]|[\\x{00AD}\\x{200B}-\\x{200D}\\x{2060}\\x{FEFF}]+)")
        + letters + QStringLiteral(")*");
    return expression;
}

} // namespace

const QRegularExpression &wordPattern()
{
    static const QRegularExpression pattern(wordExpression());
    return pattern;
}

const QRegularExpression &wholeWordPattern()
{
    static const QRegularExpression pattern(QLatin1Char('^') + wordExpression() + QLatin1Char('$'));
    return pattern;
}

bool englishWord(QStringView text)
{
    // The pattern allows letters and joiners of the Basic Multilingual Plane
    // only, so UTF-16 units and characters count alike here.
    return text.size() < 61 && wholeWordPattern().match(text).hasMatch();
}

QByteArray fingerprint(const QImage &image)
{
    QByteArray bytes(fingerprintSize, '\0');
    if (image.isNull())
        return bytes;
    const QImage grey = image.scaled(fingerprintWidth, fingerprintHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < fingerprintHeight; ++y)
        std::memcpy(bytes.data() + y * fingerprintWidth, grey.constScanLine(y), fingerprintWidth);
    return bytes;
}

bool stable(const QByteArray &first, const QByteArray &second)
{
    if (first.isEmpty() || first.size() != second.size())
        return false;
    qint64 sum = 0;
    const auto *a = reinterpret_cast<const uchar *>(first.constData());
    const auto *b = reinterpret_cast<const uchar *>(second.constData());
    for (qsizetype i = 0; i < first.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum < 2 * qint64(first.size());
}

QString capped(const QString &text, int limit)
{
    if (text.size() <= limit)
        return text;
    int end = limit;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

} // namespace ScreenText
