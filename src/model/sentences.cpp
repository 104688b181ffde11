#include "model/appmodel.h"

// The refreshes of the user's example sentences and the mistake book that
// start-up and the translation page await.

void AppModel::refreshList(const QString &method, void (AppModel::*publish)(const J::Array &), Done done)
{
    send(method, {}, 240, {},
         [this, publish, done = std::move(done)](const J &reply, const std::optional<CoreFailure> &failure) {
             // A reply that is not a list empties the field.
             if (!failure)
                 (this->*publish)(reply.arrayValue());
             if (done)
                 done();
         });
}

void AppModel::refreshContextSentences(Done done)
{
    refreshList(QStringLiteral("contextSentences.list"), &AppModel::setContextSentences, std::move(done));
}

void AppModel::refreshActiveSpellingMistakes(Done done)
{
    refreshList(QStringLiteral("spelling.active"), &AppModel::setActiveSpellingMistakes, std::move(done));
}

void AppModel::refreshMistakeBook(Done done)
{
    refreshList(QStringLiteral("mistakes.list"), &AppModel::setMistakeItems, [this, done = std::move(done)]() mutable {
        send(QStringLiteral("mistakes.status"), {}, 240, {},
             [this, done = std::move(done)](const J &status, const std::optional<CoreFailure> &statusFailure) {
                 if (!statusFailure)
                     setMistakeHasUnread(status["hasUnread"].boolValue());
                 if (done)
                     done();
             });
    });
}

J::Array AppModel::contextSentences(const QString &) const
{
    return {};
}

bool AppModel::isContextSentenceSaved(const QString &, const QString &) const
{
    return false;
}

void AppModel::saveContextSentence(const QString &, const QString &, const QString &, const QString &, const QString &,
                                   Done done)
{
    if (done)
        done();
}

void AppModel::openContextSentenceEditor(const std::optional<J> &)
{
}

void AppModel::deleteContextSentence(const J &, bool, DeleteDone done)
{
    if (done)
        done(false, std::nullopt);
}
