#pragma once

#include <QWidget>

class AppModel;

// The word entry page: the looked-up word with its phonetic, definitions and
// forms, or the spelling suggestions when nothing was found, or the welcome
// when no word has been looked up yet.
class WordPage : public QWidget
{
    Q_OBJECT
public:
    WordPage(AppModel &model, bool compact, QWidget *parent = nullptr);

    // The main view's compact flag (window under 920 wide).
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }

private:
    AppModel &m_model;
    bool m_compact;
};
