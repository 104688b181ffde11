#pragma once

#include <QWidget>

class AppModel;

// The Chinese reverse-lookup page: the English words for a Chinese query,
// one row each, with "显示更多结果".
class ChinesePage : public QWidget
{
    Q_OBJECT
public:
    explicit ChinesePage(AppModel &model, QWidget *parent = nullptr);

private:
    AppModel &m_model;
};
