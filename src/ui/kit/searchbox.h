#pragma once

#include <QWidget>

class QLineEdit;

// A search line on the shared control surface, 33 pixels high: a muted
// magnifying glass and a frameless field in our colours, without a focus
// ring. The owner gives the field its placeholder, name and clear button.
class SearchBox : public QWidget
{
    Q_OBJECT
public:
    explicit SearchBox(QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }

private:
    QLineEdit *m_field;
};
