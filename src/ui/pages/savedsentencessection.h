#pragma once

#include <QWidget>

class AppModel;

// The word page's saved sentences of the word (我的例句): a row per sentence with speaking, editing and deleting, and adding a new one.
class SavedSentencesSection : public QWidget
{
    Q_OBJECT
public:
    explicit SavedSentencesSection(AppModel &model, QWidget *parent = nullptr);

    // The main view's narrow layout.
    void setCompact(bool compact);

private:
    AppModel &m_model;
    bool m_compact = false;
};
