#include "model/appmodel.h"

// What the word page asks of the morpheme, mnemonic and word-contrast
// features: word families, same-root practice groups and the contrast report.

void AppModel::lookupMorphemeFamily(const QString &, const QString &, const QString &,
                                    std::function<void(const J::Array &)> done)
{
    if (done)
        done({});
}

void AppModel::openMorphemePractice(const QString &, const QString &, const QString &)
{
}

void AppModel::openWordContrast(const QString &, const QString &, const std::optional<QString> &)
{
}
