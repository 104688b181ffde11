#pragma once

#include "ui/kit/dropdownlist.h"

#include <QAbstractButton>
#include <QString>
#include <QVariant>

#include <optional>

// The themed picker: a field showing the current choice with a chevron that
// opens the options in a popover list below it. Used wherever a screen
// offers one choice out of a list; never the platform's own pop-up.
class QuivPicker final : public QAbstractButton
{
    Q_OBJECT
public:
    // The width the list gets at least, however narrow the field.
    static constexpr double listMinimumWidth = 126;

    QuivPicker(QString title, DropdownOptionList options, QVariant selection,
               std::optional<QString> placeholder, int height, QWidget *parent = nullptr);

    // The label of the first option equal to `selection`; else the
    // placeholder when there is one; else the title.
    static QString selectedLabel(const QString &title, const QVariant &selection,
                                 const DropdownOptionList &options, const std::optional<QString> &placeholder);
    QString selectedLabel() const;
    // Some option equals the selection (the label is not a stand-in).
    bool matchesOption() const;

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QVariant selection() const { return m_selection; }
    void setSelection(const QVariant &selection);
    const DropdownOptionList &options() const { return m_dropdown->options(); }
    void setOptions(DropdownOptionList options);
    std::optional<QString> placeholder() const { return m_placeholder; }
    void setPlaceholder(std::optional<QString> placeholder);
    int fieldHeight() const { return m_height; }
    void setFieldHeight(int height);

    bool expanded() const;
    void setExpanded(bool expanded);
    bool isHovered() const { return m_hovered; }
    // Enabled and with something to choose.
    bool isUsable() const;

    DropdownOptions *dropdown() const { return m_dropdown; }
    DropdownChevron *chevron() const { return m_chevron; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A new selection, whether picked by the user or set by code.
    void selectionChanged(const QVariant &selection);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    QFont labelFont() const;

    QString m_title;
    QVariant m_selection;
    std::optional<QString> m_placeholder;
    int m_height = 30;
    bool m_hovered = false;
    DropdownOptions *m_dropdown = nullptr;
    DropdownChevron *m_chevron = nullptr;
};
