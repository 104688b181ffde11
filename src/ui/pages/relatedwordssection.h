#pragma once

#include <QWidget>

class AppModel;

// The word page's related words: synonyms, look-alikes, derivatives and phrases, each group opening and closing, with the contrast buttons.
class RelatedWordsSection : public QWidget
{
    Q_OBJECT
public:
    explicit RelatedWordsSection(AppModel &model, QWidget *parent = nullptr);

    // The main view's narrow layout.
    void setCompact(bool compact);

private:
    AppModel &m_model;
    bool m_compact = false;
};
