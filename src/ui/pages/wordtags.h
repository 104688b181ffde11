#pragma once

#include "base/j.h"

#include <QColor>
#include <QLabel>
#include <QStringList>

#include <optional>

// The entry's tags as the word page shows them: its exam tags by name (an
// unknown code upper-cased), then "核心词汇" for an Oxford core word, then up
// to five stars for its Collins rating. Duplicates and order are kept.
QStringList wordTags(const J &entry);

// A plain decimal integer: an optional sign, then digits only; nullopt for
// anything else (spaces included) and for a value out of range.
std::optional<qint64> plainDecimal(const QString &text);

// The colours of one tag's chip: green for the core-word marker, amber for
// the stars, the accent colours for the exam tags.
struct TagChipColours
{
    QColor text;
    QColor fill;
    QColor border;
};
TagChipColours tagChipColours(const QString &tag);

// One tag as a small capsule with its text; a label, so screen readers read
// it.
class TagChip final : public QLabel
{
    Q_OBJECT
public:
    explicit TagChip(const QString &tag, QWidget *parent = nullptr);

    void setTag(const QString &tag);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void recolour();
};

// The tag chips of the word page's tag row, wrapping onto more lines when
// the row is narrow. Keeps its chips and changes only their texts when the
// next word has as many tags.
class WordTagChips final : public QWidget
{
    Q_OBJECT
public:
    explicit WordTagChips(QWidget *parent = nullptr);

    void setTags(const QStringList &tags);
    QStringList tags() const { return m_tags; }

private:
    QStringList m_tags;
    QList<TagChip *> m_chips;
};
