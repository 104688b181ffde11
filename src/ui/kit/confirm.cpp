#include "ui/kit/confirm.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

bool confirm(const QString &title, const QString &message, const QString &action, QWidget *parent)
{
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("quiveraConfirm"));
    box.setIcon(QMessageBox::Warning);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    box.setText(title);
    box.setInformativeText(message);
    QPushButton *accept = box.addButton(action, QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(accept);
    box.setEscapeButton(cancel);
    // Titles and messages may carry words from the user or the cloud: never
    // let a label read them as markup.
    for (QLabel *label : box.findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    box.exec();
    return box.clickedButton() == accept;
}
