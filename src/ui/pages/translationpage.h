#pragma once

#include <QWidget>

class AppModel;
class PageLabel;
class QAbstractButton;
class QPlainTextEdit;
class QuivPicker;
class QVBoxLayout;

// The paragraph translation page: the text, the direction, "翻译", the
// translation with its provider, and the key words of the English side.
// App-scheme links clicked inside it look their word up from the
// translation (AppModel::lookupFromTranslation) instead of going to the
// main view's handler.
class TranslationPage : public QWidget
{
    Q_OBJECT
public:
    explicit TranslationPage(AppModel &model, QWidget *parent = nullptr);

private:
    void refreshResult();
    void refreshKeyWords();

    AppModel &m_model;
    QuivPicker *m_direction;
    QAbstractButton *m_translate;
    QPlainTextEdit *m_editor;
    PageLabel *m_source;
    PageLabel *m_output;
    PageLabel *m_provider;
    QWidget *m_keyWordCard;
    PageLabel *m_keyWordHeading;
    QVBoxLayout *m_keyWordRows;
};
