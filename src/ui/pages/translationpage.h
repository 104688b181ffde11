#pragma once

#include <QWidget>

class AppModel;

// The paragraph translation page: the text, the direction, "翻译", the
// translation with its provider, and the key words of the English side.
class TranslationPage : public QWidget
{
    Q_OBJECT
public:
    explicit TranslationPage(AppModel &model, QWidget *parent = nullptr);

private:
    AppModel &m_model;
};
