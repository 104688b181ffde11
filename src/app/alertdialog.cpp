/*
 * Builds the whole alert in the constructor, with the icon beside a column of text and buttons.
 * The text keeps a layout of its own, so setAccessory() can still add below the message and above
 * the buttons. A click records its index and closes the dialog.
 */
#include "app/alertdialog.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr int iconSize = 40;
constexpr int textWidth = 320;

QLabel *textLabel(const QString &text, int pixelSize, bool bold, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Set before the text, so markup in a message shows as typed.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setFixedWidth(textWidth);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

} // namespace

AlertDialog::AlertDialog(const Alert &alert, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("奎薇查词"));
    setAccessibleName(alert.title);

    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(20, 20, 20, 16);
    root->setSpacing(16);
    // The window follows its contents' size, so it grows when an accessory is added later.
    root->setSizeConstraint(QLayout::SetFixedSize);

    auto *icon = new QLabel(this);
    const auto standard = alert.warning ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation;
    icon->setPixmap(style()->standardIcon(standard, nullptr, this).pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop);
    root->addWidget(icon, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(14);
    root->addLayout(column);

    m_text = new QVBoxLayout;
    m_text->setSpacing(6);
    m_text->addWidget(textLabel(alert.title, 14, true, this));
    if (!alert.message.isEmpty())
        m_text->addWidget(textLabel(alert.message, 13, false, this));
    column->addLayout(m_text);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch();
    for (int index = 0; index < alert.buttons.size(); ++index) {
        auto *button = new QPushButton(alert.buttons.at(index), this);
        // Push buttons in a dialog are auto-default unless told otherwise, and focus would then
        // move the default off the first.
        button->setAutoDefault(index == 0);
        button->setDefault(index == 0);
        connect(button, &QPushButton::clicked, this, [this, index] {
            // Every button accepts, so only the index tells them apart: the second of two leaves
            // 1.
            m_choice = index;
            accept();
        });
        row->addWidget(button);
        m_buttons.append(button);
    }
    column->addLayout(row);
}

void AlertDialog::setAccessory(QWidget *accessory, Qt::Alignment alignment)
{
    accessory->setParent(this);
    // Adds to the layout's own spacing: 6 + 6 = 12 pixels above the accessory.
    m_text->addSpacing(6);
    m_text->addWidget(accessory, 0, alignment);
}
