#pragma once

#include "base/j.h"

#include <QHash>
#include <QLocale>
#include <QWidget>

class LinkedText;

// The dictionary's "translation" with each written "\n" (backslash, n) as a
// line break.
QString localDefinition(const J &entry);

// What the definition says, the first that applies: the prompt before any
// lookup, the local definition, the waiting line while the online one is
// fetched, the online meaning, or the pointer to Haici.
QString definitionText(const QString &word, const J &entry, bool definitionLoading, const J &onlineDefinition);

// Where the definition comes from, shown at the end of the tag row.
struct DefinitionSource
{
    bool shown = false;
    QString label;
    QString toolTip; // empty: none
    friend bool operator==(const DefinitionSource &, const DefinitionSource &) = default;
};

// "内置词库" while the entry has its own definition (with its BNC rank as a
// tool tip when it has one), else the online definition's own label; nothing
// while there is neither. The rank is grouped as `locale` writes numbers.
DefinitionSource definitionSource(const J &entry, const J &onlineDefinition, const QLocale &locale = QLocale::system());

// The word page's definition: the "中文释义" heading and the text, whose
// English words link to their own entries. It places the two itself and
// keeps the text's height for each width asked about, so the page's layout
// passes measure the text once per width rather than once per question.
class DefinitionBlock final : public QWidget
{
    Q_OBJECT
public:
    explicit DefinitionBlock(QWidget *parent = nullptr);

    // Lays the text out again only when it or the part-of-speech emphasis
    // changes.
    void setDefinition(const QString &text, bool highlightPartOfSpeech);
    QString text() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int textHeight(int width) const;
    int headingHeight() const;

    QWidget *m_heading;
    LinkedText *m_text;
    mutable QHash<int, int> m_heights;
};
