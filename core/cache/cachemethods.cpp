#include "core/cache/cachemethods.h"

#include "base/localfiles.h"


namespace {

// The engine's folder of network and temporary caches in the profile.
QString cacheFolder(const EngineServices &services)
{
    return services.paths.profile + QStringLiteral("/cache");
}

} // namespace

void registerCacheMethods(MethodTable &table, EngineServices &services)
{
    // The study records' figures come from the study database (zero while it
    // cannot be opened); the memory figures are the cache folder's files and
    // the vocabulary ids remembered from the service.
    table.add(QStringLiteral("cache.stats"), Execution::Concurrent, [&services](const J &, const CallContext &) {
        const LocalFiles::Usage folder = LocalFiles::measureTree(cacheFolder(services));
        const ServiceClient::Remembered words = services.account.client.remembered();
        J::Object stats{
            {QStringLiteral("memoryCount"), folder.files + words.count},
            {QStringLiteral("memoryBytes"), folder.bytes + words.bytes},
        };
        const std::pair<const char *, const char *> categories[] = {
            {"contextSentences", "context"}, {"contextQuiz", "contextQuiz"}, {"spelling", "spelling"}, {"mistakes", "mistake"}};
        for (const auto &[category, key] : categories) {
            StudyDatabase::Usage usage;
            try {
                usage = services.study.usage(QString::fromLatin1(category));
            } catch (const MethodError &) {
            }
            stats.insert(QString::fromLatin1(key) + QStringLiteral("Count"), usage.count);
            stats.insert(QString::fromLatin1(key) + QStringLiteral("Bytes"), usage.bytes);
        }
        return J(std::move(stats));
    });

    table.add(QStringLiteral("cache.clear"), Execution::Concurrent, [&services](const J &, const CallContext &) {
        LocalFiles::clearTree(cacheFolder(services));
        services.account.client.forgetVocabularyIds();
        return J(J::Object{{QStringLiteral("cleared"), true}});
    });
}
