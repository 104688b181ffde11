#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QLineEdit;

// A search line and the symbol it starts with.

// One of the kit's symbols, tinted, at a fixed size.
class SymbolIcon : public QWidget
{
    Q_OBJECT
public:
    SymbolIcon(const QString &name, int size, std::function<QColor()> colour, QWidget *parent = nullptr);

    void setSymbol(const QString &name);
    QString symbol() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    std::function<QColor()> m_colour;
};

// A search line on the shared control surface, 33 pixels high unless asked
// otherwise: a muted magnifying glass (in a square of `symbolSize`) and a
// frameless field in our colours, without a focus ring. The owner gives the
// field its placeholder, name and clear button.
class SearchBox : public QWidget
{
    Q_OBJECT
public:
    explicit SearchBox(QWidget *parent = nullptr, int height = 33, int symbolSize = 13);

    QLineEdit *field() const { return m_field; }

private:
    QLineEdit *m_field;
};
