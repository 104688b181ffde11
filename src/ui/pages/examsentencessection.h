#pragma once

#include <QWidget>

class AppModel;

// The word page's exam example sentences: the header with the paper picker, the sentences with their translations and speech, paging and retry.
class ExamSentencesSection : public QWidget
{
    Q_OBJECT
public:
    explicit ExamSentencesSection(AppModel &model, QWidget *parent = nullptr);

    // The main view's narrow layout.
    void setCompact(bool compact);

private:
    AppModel &m_model;
    bool m_compact = false;
};
