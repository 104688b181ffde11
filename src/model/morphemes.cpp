/*
 * Sends the word page's questions about roots, contrasts and notes to the engine, then stores the
 * reply in the model or hands it to the caller. The practice and contrast calls open their sheet
 * only after storing a usable reply, so the sheet finds its content in place. Saving a note is the
 * one call tied to m_wordVersion, because its reply replaces the notes of the word on show.
 */
#include "model/appmodel.h"

// What the word page asks of the morpheme, mnemonic and word-contrast
// features: word families, same-root practice groups and the contrast report.
// None of them keeps a task: two quick calls run side by side and the reply
// that comes last decides.

namespace {

// Collects distinct texts (exact comparison) in the order they come.
class DistinctTexts
{
public:
    // The set tells quickly whether a text was seen, and the list keeps the order, which a QSet
    // does not. Inserting "run", "Run", "run" leaves "run", "Run".
    void insert(const QString &text)
    {
        if (!m_seen.contains(text)) {
            m_seen.insert(text);
            m_texts.append(text);
        }
    }
    const QStringList &texts() const { return m_texts; }

private:
    QSet<QString> m_seen;
    QStringList m_texts;
};

} // namespace

// The excluded word and the limit are left to the engine; the reply is neither filtered nor cut
// here, and no model state changes.
void AppModel::lookupMorphemeFamily(const QString &form, const QString &meaning, const QString &excludeWord,
                                    std::function<void(const J::Array &)> done)
{
    send(QStringLiteral("mnemonic.family"),
         {{QStringLiteral("form"), form},
          {QStringLiteral("meaning"), meaning},
          {QStringLiteral("excludeWord"), excludeWord},
          {QStringLiteral("limit"), 18}},
         240, {}, [done = std::move(done)](const J &reply, const std::optional<CoreFailure> &failure) {
             // The caller cannot tell a failure from an empty family.
             if (done)
                 done(!failure && reply.isArray() ? reply.arrayValue() : J::Array());
         });
}

void AppModel::openMorphemePractice(const QString &form, const QString &meaning, const QString &currentWord)
{
    // Words the user has met come first in the group: looked up, stubborn,
    // or in the selected word book.
    DistinctTexts priority;
    // recordHistory() puts the latest word first, so recent lookups lead the list. The trimmed
    // text serves only the blank test; the word goes in as stored.
    for (const SearchRecord &record : m_history) {
        if (!record.word.trimmed().isEmpty())
            priority.insert(record.word);
    }
    for (const J &item : m_stubbornWords) {
        const QString spelling = item["spelling"].text().trimmed();
        if (!spelling.isEmpty())
            priority.insert(spelling);
    }
    // Added last, so a word that is also in the history or among the stubborn ones keeps its
    // earlier place.
    for (const QString &entry : notepadEntries(m_selectedPad["content"].text()))
        priority.insert(entry);

    send(QStringLiteral("mnemonic.practiceGroup"),
         {{QStringLiteral("form"), form},
          {QStringLiteral("meaning"), meaning},
          {QStringLiteral("currentWord"), currentWord},
          {QStringLiteral("priorityWords"), J::strings(priority.texts())},
          {QStringLiteral("limit"), 6}},
         240, {}, [this, form](const J &reply, const std::optional<CoreFailure> &failure) {
             // A failure, a reply that is no object and a group without members all end in the
             // same status text, and no sheet opens.
             if (!failure && reply.isObject() && !reply["members"].arrayValue().isEmpty()) {
                 setMorphemePracticeGroup(reply);
                 setSheet(AppSheet::morphemePractice);
                 return;
             }
             setStatus(QStringLiteral("「") + form + QStringLiteral("」同根词数量不足，暂无法组成辨析练习。"));
         });
}

// A failure or a null reply changes nothing: an earlier report and the open sheet stay, and no
// status is set.
void AppModel::openWordContrast(const QString &word, const QString &mode, const std::optional<QString> &focusWord)
{
    const QString trimmed = word.trimmed();
    if (!m_ready || trimmed.isEmpty())
        return;

    J::Object params{{QStringLiteral("word"), trimmed}, {QStringLiteral("mode"), mode}};
    // A missing focus word and a blank one are treated alike: the key is left out of the request.
    const QString focus = focusWord ? focusWord->trimmed() : QString();
    if (!focus.isEmpty())
        params.insert(QStringLiteral("focusWord"), focus);
    send(QStringLiteral("dictionary.contrast"), std::move(params), 240, {},
         [this, focus](const J &reply, const std::optional<CoreFailure> &failure) {
             if (failure || reply.isNull())
                 return;
             setContrastReport(reply);
             // Set even when empty, so that the focus word of an earlier report does not carry
             // over to this one.
             setContrastFocusWord(focus);
             setSheet(AppSheet::wordContrast);
         });
}

// `cloud` picks the request and its shape: "notes.publish" takes flat fields with `cloudId`,
// "notes.save" a nested note with `id`. The identifier of the other kind is ignored. The note
// belongs to m_word as it is at the time of the call.
void AppModel::saveMnemonic(const QString &id, const QString &type, const QString &text, bool cloud,
                            const std::optional<QString> &cloudId,
                            std::function<void(const std::optional<CoreFailure> &)> done)
{
    // Any later lookup raises the version, even one of the same word. The reply then no longer
    // replaces the notes, but the status text and `done` still report the save.
    const qint64 version = m_wordVersion;
    J::Object params{{QStringLiteral("word"), m_word}};
    if (cloud) {
        // A note without a cloud identifier is sent with an empty one; the key itself stays in the
        // request.
        params.insert(QStringLiteral("id"), cloudId.value_or(QString()));
        params.insert(QStringLiteral("noteType"), type);
        params.insert(QStringLiteral("text"), text);
    } else {
        params.insert(QStringLiteral("note"), J(J::Object{{QStringLiteral("id"), id},
                                                          {QStringLiteral("noteType"), type},
                                                          {QStringLiteral("text"), text},
                                                          {QStringLiteral("origin"), QStringLiteral("local")}}));
    }
    send(cloud ? QStringLiteral("notes.publish") : QStringLiteral("notes.save"), std::move(params), 240, {},
         [this, cloud, version, done = std::move(done)](const J &reply, const std::optional<CoreFailure> &failure) {
             // The reply is taken as the full set of notes, so one that is no array empties them.
             // A failure leaves notes and status alone and is reported through `done`.
             if (!failure) {
                 // A reply for a word no longer shown leaves its notes alone.
                 if (m_wordVersion == version)
                     setNotes(reply.isArray() ? reply.arrayValue() : J::Array());
                 setStatus(cloud ? QStringLiteral("助记已同步到墨墨。") : QStringLiteral("助记已保存到本地。"));
             }
             if (done)
                 done(failure);
         });
}
