#pragma once

#include "core/engineservices.h"
#include "core/methodtable.h"

#include <QStringList>

// "text.classify", "translation.extract" and "contextSentences.extract".
void registerTextMethods(MethodTable &table, EngineServices &services);

// The forms of `word` to look for in a text, best first: the matched form
// when given, the word, its dictionary inflections, then regular endings.
QStringList searchFormsOf(const Dictionary &dictionary, const QString &word, const QString &matchedForm);
