#pragma once

// Finds a screen's control the way a screen reader names it.

#include <QAbstractButton>
#include <QString>
#include <QWidget>

// The first child of `root` of type T whose accessible name is `name`;
// null when there is none.
template <typename T = QAbstractButton>
T *named(QWidget *root, const QString &name)
{
    for (T *widget : root->findChildren<T *>()) {
        if (widget->accessibleName() == name)
            return widget;
    }
    return nullptr;
}
