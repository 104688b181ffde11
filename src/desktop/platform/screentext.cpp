#include "screentext.h"

#include <QRegularExpression>

#include <cstdlib>
#include <cstring>

namespace ScreenText {

const QRegularExpression &wordPattern()
{
    static const QRegularExpression pattern(QStringLiteral("[A-Za-z]+(?:['\u2019-][A-Za-z]+)*"));
    return pattern;
}

const QRegularExpression &wholeWordPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z]+(?:['\u2019-][A-Za-z]+)*$"));
    return pattern;
}

bool englishWord(QStringView text)
{
    // The pattern allows ASCII letters and three joiners only, so UTF-16
    // units and characters count alike here.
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
