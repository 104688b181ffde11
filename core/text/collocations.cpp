#include "core/text/collocations.h"

#include <QLibrary>

#include <optional>
#include <type_traits>

#include <sphinxbase/err.h>
#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>

namespace {

// log10 of one in a million: rarer words miss most of their pairs.
constexpr double commonFloor = -6.0;

// The reader's calls, from its library opened on first use: an engine on a
// machine without it starts all the same and knows no pairs.
struct Reader
{
    decltype(&err_set_logfp) setLog = nullptr;
    decltype(&logmath_init) mathInit = nullptr;
    decltype(&logmath_free) mathFree = nullptr;
    decltype(&logmath_log_to_log10) toLog10 = nullptr;
    decltype(&ngram_model_read) read = nullptr;
    decltype(&ngram_model_free) free = nullptr;
    decltype(&ngram_wid) wordId = nullptr;
    decltype(&ngram_unknown_wid) unknownId = nullptr;
    decltype(&ngram_bg_score) pairScore = nullptr;
    decltype(&ngram_ng_score) score = nullptr;

    // Null when the library or one of its calls is missing.
    static const Reader *get()
    {
        static const std::optional<Reader> reader = []() -> std::optional<Reader> {
            // Kept loaded for the engine's run.
            static QLibrary library(QStringLiteral("sphinxbase"), 3);
            if (!library.load())
                return std::nullopt;
            Reader calls;
            const auto resolve = [](auto &call, const char *name) {
                call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(library.resolve(name));
                return call != nullptr;
            };
            if (!(resolve(calls.setLog, "err_set_logfp") && resolve(calls.mathInit, "logmath_init")
                  && resolve(calls.mathFree, "logmath_free") && resolve(calls.toLog10, "logmath_log_to_log10")
                  && resolve(calls.read, "ngram_model_read") && resolve(calls.free, "ngram_model_free")
                  && resolve(calls.wordId, "ngram_wid") && resolve(calls.unknownId, "ngram_unknown_wid")
                  && resolve(calls.pairScore, "ngram_bg_score") && resolve(calls.score, "ngram_ng_score")))
                return std::nullopt;
            return calls;
        }();
        return reader ? &*reader : nullptr;
    }
};

} // namespace

struct Collocations::Model
{
    const Reader &reader;
    logmath_t *math;
    ngram_model_t *ngrams;
    int32 unknown;
    // Scoring keeps a history cache inside the model.
    mutable std::mutex mutex;

    // The model does not free the log object it was read with.
    ~Model()
    {
        reader.free(ngrams);
        reader.mathFree(math);
    }

    int32 id(const QString &word) const { return reader.wordId(ngrams, word.toUtf8().constData()); }
};

QString Collocations::systemModel()
{
    return QStringLiteral("/usr/share/pocketsphinx/model/en-us/en-us.lm.bin");
}

Collocations::Collocations(QString modelPath)
    : m_path(std::move(modelPath))
{
}

Collocations::~Collocations() = default;

const Collocations::Model *Collocations::model() const
{
    std::call_once(m_once, [this] {
        const Reader *reader = Reader::get();
        if (!reader)
            return;
        // The library's progress lines would land in the engine's error
        // output.
        reader->setLog(nullptr);
        // The model's own log base.
        logmath_t *math = reader->mathInit(1.0001, 0, 0);
        ngram_model_t *ngrams = reader->read(nullptr, m_path.toUtf8().constData(), NGRAM_AUTO, math);
        if (!ngrams) {
            reader->mathFree(math);
            return;
        }
        m_model.reset(new Model{*reader, math, ngrams, reader->unknownId(ngrams), {}});
    });
    return m_model.get();
}

bool Collocations::available() const
{
    return model() != nullptr;
}

bool Collocations::pairs(const QString &first, const QString &second) const
{
    const Model *known = model();
    if (!known || first.isEmpty() || second.isEmpty())
        return false;
    const int32 a = known->id(first);
    const int32 b = known->id(second);
    if (a == known->unknown || b == known->unknown)
        return false;
    std::lock_guard lock(known->mutex);
    int32 used = 0;
    known->reader.pairScore(known->ngrams, b, a, &used);
    return used == 2;
}

bool Collocations::written(const QString &word) const
{
    const Model *known = model();
    return known && !word.isEmpty() && known->id(word) != known->unknown;
}

bool Collocations::common(const QString &word) const
{
    const Model *known = model();
    if (!known || word.isEmpty())
        return false;
    const int32 id = known->id(word);
    if (id == known->unknown)
        return false;
    std::lock_guard lock(known->mutex);
    int32 used = 0;
    return known->reader.toLog10(known->math, known->reader.score(known->ngrams, id, nullptr, 0, &used)) >= commonFloor;
}
