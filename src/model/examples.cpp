/*
 * Each call asks for one page of examples, starting at the stored offset; the reply appends its
 * items and moves that offset on, so repeated calls walk through the list. A reset empties the
 * list and raises a version number that tells late replies apart.
 */
#include "model/appmodel.h"

// Exam example sentences of the current word, loaded page by page.

void AppModel::loadExamples(bool reset, Done done)
{
    if (reset) {
        if (m_loadingExampleIndex) {
            stopPronunciation();
            if (m_status == QStringLiteral("正在加载例句语音…"))
                setStatus(QStringLiteral("已取消例句朗读"));
        }
        ++m_examplesVersion;
        setExampleOffset(0);
        setExamples({});
    }

    // Taken at request time. A successful reply is used only if all three still match, since a
    // reply may arrive after the word or paper has changed.
    const qint64 version = m_examplesVersion;
    const QString word = m_word;
    const QString paper = m_examplePaper;
    if (word.isEmpty()) {
        if (done)
            done();
        return;
    }
    setExamplesLoading(true);
    setExamplesError(QString());

    send(QStringLiteral("examples"),
         {{QStringLiteral("word"), word}, {QStringLiteral("paperType"), paper}, {QStringLiteral("offset"), m_exampleOffset}},
         240, {},
         [this, version, word, paper, done = std::move(done)](const J &reply, const std::optional<CoreFailure> &failure) {
             if (failure) {
                 // The offset stays put, so the next call without a reset asks for the same page.
                 if (m_examplesVersion == version) {
                     setExamplesError(failure->message);
                     setExamplesLoading(false);
                 }
             } else if (m_examplesVersion == version && m_word == word && m_examplePaper == paper) {
                 J::Array examples = m_examples;
                 examples.append(reply["items"].arrayValue());
                 setExamples(examples);
                 setExampleTotal(reply["total"].intValue());
                 // The engine says how far it got; that, not the number of
                 // items, is where the next page starts.
                 setExampleOffset(m_exampleOffset + reply["receivedCount"].intValue());
                 setExamplesLoading(false);
             }
             // Outdated replies change nothing but still reach done.
             if (done)
                 done();
         });
}
