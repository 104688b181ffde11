#include "model/appmodel.h"

// The refreshes of the user's example sentences and the mistake book that
// start-up and the translation page await.

void AppModel::refreshContextSentences(Done done)
{
    send(QStringLiteral("contextSentences.list"), {}, 240, {},
         [this, done = std::move(done)](const J &reply, const std::optional<CoreFailure> &failure) {
             if (!failure)
                 setContextSentences(reply.isArray() ? reply.arrayValue() : J::Array());
             if (done)
                 done();
         });
}

void AppModel::refreshActiveSpellingMistakes(Done done)
{
    send(QStringLiteral("spelling.active"), {}, 240, {},
         [this, done = std::move(done)](const J &reply, const std::optional<CoreFailure> &failure) {
             if (!failure)
                 setActiveSpellingMistakes(reply.isArray() ? reply.arrayValue() : J::Array());
             if (done)
                 done();
         });
}

void AppModel::refreshMistakeBook(Done done)
{
    send(QStringLiteral("mistakes.list"), {}, 240, {},
         [this, done = std::move(done)](const J &reply, const std::optional<CoreFailure> &failure) mutable {
             if (!failure)
                 setMistakeItems(reply.isArray() ? reply.arrayValue() : J::Array());
             send(QStringLiteral("mistakes.status"), {}, 240, {},
                  [this, done = std::move(done)](const J &status, const std::optional<CoreFailure> &statusFailure) {
                      if (!statusFailure)
                          setMistakeHasUnread(status["hasUnread"].isBool() && status["hasUnread"].boolValue());
                      if (done)
                          done();
                  });
         });
}
