#include "core/cache/cachemethods.h"

#include "base/localfiles.h"

#include <QFileInfo>

namespace {

// The engine's folder of network and temporary caches in the profile.
QString cacheFolder(const EngineServices &services)
{
    return services.paths.profile + QStringLiteral("/cache");
}

} // namespace

void registerCacheMethods(MethodTable &table, EngineServices &services)
{
    // The memory figures are the cache folder's files and the vocabulary
    // ids remembered from the service.
    table.add(QStringLiteral("cache.stats"), Execution::Concurrent, [&services](const J &, const CallContext &) {
        const LocalFiles::Usage folder = LocalFiles::measureTree(cacheFolder(services));
        const ServiceClient::Remembered words = services.account.client.remembered();
        const qint64 contexts = services.contextSentences.list().size();
        const QFileInfo contextFile(services.contextSentences.path());
        return J(J::Object{
            {QStringLiteral("contextCount"), contexts},
            {QStringLiteral("contextBytes"), contextFile.isFile() ? contextFile.size() : 0},
            {QStringLiteral("contextQuizCount"), 0},
            {QStringLiteral("contextQuizBytes"), 0},
            {QStringLiteral("spellingCount"), 0},
            {QStringLiteral("spellingBytes"), 0},
            {QStringLiteral("mistakeCount"), 0},
            {QStringLiteral("mistakeBytes"), 0},
            {QStringLiteral("memoryCount"), folder.files + words.count},
            {QStringLiteral("memoryBytes"), folder.bytes + words.bytes},
        });
    });

    table.add(QStringLiteral("cache.clear"), Execution::Concurrent, [&services](const J &, const CallContext &) {
        LocalFiles::clearTree(cacheFolder(services));
        services.account.client.forgetVocabularyIds();
        return J(J::Object{{QStringLiteral("cleared"), true}});
    });
}
