#include "core/text/collocations.h"

#include <sphinxbase/err.h>
#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>

namespace {

// log10 of one in a million: rarer words miss most of their pairs.
constexpr double commonFloor = -6.0;

} // namespace

struct Collocations::Model
{
    logmath_t *math;
    ngram_model_t *ngrams;
    int32 unknown;
    // Scoring keeps a history cache inside the model.
    mutable std::mutex mutex;

    // The model does not free the log object it was read with.
    ~Model()
    {
        ngram_model_free(ngrams);
        logmath_free(math);
    }

    int32 id(const QString &word) const { return ngram_wid(ngrams, word.toUtf8().constData()); }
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
        // The library's progress lines would land in the engine's error
        // output.
        err_set_logfp(nullptr);
        // The model's own log base.
        logmath_t *math = logmath_init(1.0001, 0, 0);
        ngram_model_t *ngrams = ngram_model_read(nullptr, m_path.toUtf8().constData(), NGRAM_AUTO, math);
        if (!ngrams) {
            logmath_free(math);
            return;
        }
        m_model.reset(new Model{math, ngrams, ngram_unknown_wid(ngrams), {}});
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
    ngram_bg_score(known->ngrams, b, a, &used);
    return used == 2;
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
    return logmath_log_to_log10(known->math, ngram_ng_score(known->ngrams, id, nullptr, 0, &used)) >= commonFloor;
}
