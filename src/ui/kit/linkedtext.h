#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QMargins>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextBrowser>

#include <functional>
#include <memory>
#include <optional>

class QTextDocument;

// How one stretch of a LinkedText is drawn, as roles; the widget maps them
// to palette colours and fonts when it builds its document.
struct LinkedTextFormat
{
    enum class Foreground { Base, Deep };
    enum class Font { Base, Semibold, PartOfSpeech };

    Foreground foreground = Foreground::Base;
    bool wash = false; // the highlight background
    Font font = Font::Base;
    QString link;      // "quivera://word/…", or empty

    friend bool operator==(const LinkedTextFormat &, const LinkedTextFormat &) = default;
};

// A run of text (UTF-16 offsets) sharing one format.
struct LinkedTextSpan
{
    int start = 0;
    int length = 0;
    LinkedTextFormat format;

    friend bool operator==(const LinkedTextSpan &, const LinkedTextSpan &) = default;
};

// A dictionary text (definition, example, translation, saved sentence) as one
// selectable block in which English words link to their own entries,
// part-of-speech labels at line starts stand out and chosen words are
// highlighted. The text is always taken literally: only our own word links
// ever become links, whatever the text contains.
class LinkedText final : public QTextBrowser
{
    Q_OBJECT
public:
    struct Fields
    {
        QString text;
        QStringList highlights;        // English words, compared ignoring case
        QStringList chineseHighlights; // substrings, compared exactly
        double size = 13;              // base font size
        std::function<QColor()> color; // all text without another colour; Palette::ink when unset
        bool highlightPartOfSpeech = false;
        bool accentLinks = false;
        std::optional<QSet<QString>> allowedLinks; // lower-case words that may link
        std::optional<QString> boldWord;
    };

    // The styled runs for `fields`, covering the whole text in order.
    static QList<LinkedTextSpan> formatted(const Fields &fields);
    // "quivera://word/" + the word percent-encoded as a URL path.
    static QString wordLink(const QString &word);

    explicit LinkedText(QWidget *parent = nullptr);
    explicit LinkedText(Fields fields, QWidget *parent = nullptr);
    ~LinkedText() override;

    const Fields &fields() const { return m_fields; }
    // The only way to give it text: QTextBrowser's own setters (setHtml,
    // setSource …) bypass the literal-text rule and are not for callers.
    void setFields(Fields fields);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A click on a linked word, with its link exactly as built.
    void linkActivated(const QString &link);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    QTextDocument &probe() const;

    Fields m_fields;
    mutable std::optional<int> m_idealWidth;
    // A copy of the document laid out at whatever other width a layout asks
    // about, and the heights found so far: layouts ask about several widths
    // in turn (the ideal one, the one offered), and each fresh answer is a
    // layout of the whole text.
    mutable std::unique_ptr<QTextDocument> m_probe;
    mutable QHash<int, int> m_heights;
    mutable QMargins m_heightsMargins;
};

// Qt shows tool tips that look like markup as rich text; this returns a tool
// tip that always shows `text` literally (line feeds kept).
QString plainToolTip(const QString &text);
