#pragma once

#include <QWidget>

class AppModel;

// The word page's mnemonics (我的助记): the section header, the root primer while no word is shown, and one card per note of the word.
class MnemonicSection : public QWidget
{
    Q_OBJECT
public:
    explicit MnemonicSection(AppModel &model, QWidget *parent = nullptr);

    // The main view's narrow layout.
    void setCompact(bool compact);

    // The "词根入门" button, which the guided tour points at; null while the
    // primer is not shown.
    QWidget *rootsButton() const;

private:
    AppModel &m_model;
    bool m_compact = false;
};
