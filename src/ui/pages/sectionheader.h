#pragma once

#include <QWidget>

class PageLabel;
class QHBoxLayout;

// The header row of a word page section: a one-character badge, the title
// (a heading for screen readers), an optional count, and the section's
// buttons on the trailing side.
class SectionHeader : public QWidget
{
    Q_OBJECT
public:
    SectionHeader(const QString &badge, const QString &title, QWidget *parent = nullptr);

    QString title() const;
    // The count beside the title; empty hides it.
    void setCount(const QString &count);
    QString count() const;
    // Places `widget` after the earlier trailing widgets (the header owns it).
    void addTrailing(QWidget *widget);

    static constexpr int badgeSize = 24;

private:
    PageLabel *m_count;
    QHBoxLayout *m_trailing;
};
