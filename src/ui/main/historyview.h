#pragma once

#include <QWidget>

class AppModel;

// The sheet "查词历史": the lookup history, newest first, with a filter, a
// multiple selection, deletion, clearing after a question, and a click on a
// word to look it up again. 700 × 570.
class HistoryView : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize sheetSize{700, 570};

    explicit HistoryView(AppModel &model, QWidget *parent = nullptr);

private:
    AppModel &m_model;
};
