#pragma once

#include "base/j.h"
#include "ui/kit/dropdownlist.h"

#include <QWidget>

class AppModel;
class QAbstractButton;
class QLabel;
class QuivPicker;
class QVBoxLayout;

// The sidebar's last block: which cloud word book is selected, with a
// picker to choose another, a refresh symbol, the connection hint, and
// buttons to open the selected book or create one. It keeps no state: the
// selection is the preference, and every choice goes through the model.
class CloudCard : public QWidget
{
    Q_OBJECT
public:
    // The picker's choices: each word book's "id" and "title" when they are
    // strings, else the empty text (an element that is not an object gives
    // two empty texts; numbers are not turned into text).
    static DropdownOptionList options(const J::Array &notepads);

    explicit CloudCard(AppModel &model, QWidget *parent = nullptr);

    // Window under 620 high: tighter insets and spacing, a lower picker and
    // a one-line hint.
    void setShort(bool isShort);
    bool isShort() const { return m_short; }

    QuivPicker *picker() const { return m_picker; }
    QLabel *hint() const { return m_hint; }
    QAbstractButton *refreshButton() const { return m_refresh; }
    QAbstractButton *openButton() const { return m_open; }
    QAbstractButton *createButton() const { return m_create; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyMetrics();
    void refresh();
    void refreshHint();

    AppModel &m_model;
    bool m_short = false;
    QVBoxLayout *m_layout = nullptr;
    QuivPicker *m_picker = nullptr;
    QLabel *m_hint = nullptr;
    QAbstractButton *m_refresh = nullptr;
    QAbstractButton *m_open = nullptr;
    QAbstractButton *m_create = nullptr;
    QString m_hintText;
};
