#pragma once

#include "base/cancellation.h"
#include "base/j.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class AppModel;
class QuivPicker;
class QPlainTextEdit;
class QTimer;
class QLabel;
class QAbstractButton;
class QVBoxLayout;

// The sheet in which the user writes the mnemonic notes of the word on the
// word page: pick a note or start a new one, choose its category, write it,
// see the engine's breakdown of a word-formation note as it is typed, and
// save it locally or publish it.
class MnemonicView : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize sheetSize{710, 590};
    static constexpr int maxTextLength = 20000;

    explicit MnemonicView(AppModel &model, QWidget *parent = nullptr);
    ~MnemonicView() override;

    static const QStringList &types();
    static bool isMorphemeType(const QString &type);
    // The picker label of a note: its category, " · " and the first 35
    // characters of its text.
    static QString noteLabel(const J &note);
    // Text with the template appended: alone when the text is blank,
    // otherwise after a line feed.
    static QString withTemplate(const QString &text, const QString &word);
    // Whether the text can be saved: not blank, at most 20000 characters.
    static bool canSave(const QString &text);

    void load(const QString &id);
    void save(bool cloud);

    QString noteId() const { return m_id; }
    QString noteType() const { return m_type; }
    QString text() const;
    QString error() const { return m_error; }
    const J::Array &previewBreakdowns() const { return m_preview; }

private:
    void typeChanged(const QString &type);
    void textChanged();
    void schedulePreview();
    void refreshControls();
    void showPreview();

    AppModel &m_model;
    QString m_id;
    QString m_type = QStringLiteral("联想");
    std::optional<QString> m_cloudId;
    bool m_saving = false;
    QString m_error;
    J::Array m_preview;
    CancelToken m_previewTask;
    QTimer *m_previewTimer;
    bool m_loading = false;

    QuivPicker *m_notePicker;
    QuivPicker *m_typePicker;
    QWidget *m_templateRow;
    QPlainTextEdit *m_editor;
    QWidget *m_previewBox;
    QVBoxLayout *m_previewColumn;
    QWidget *m_previewContent = nullptr;
    QLabel *m_info;
    QAbstractButton *m_saveLocal;
    QAbstractButton *m_saveCloud;
};
