#pragma once

#include "base/j.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <stop_token>

class Dictionary;

// Where "dictionary.online" may look beyond the built-in entry.
struct OnlineDictionaryConfig
{
    // An HTTP source answering in the Free Dictionary API's JSON form
    // ([{meanings: [{partOfSpeech, definitions: [{definition}]}]}]); empty
    // when none is configured. "{word}" in it stands for the word, else the
    // word is appended as the last path segment.
    QUrl endpoint;
    QString label;
    QString attribution;
    // Well inside the application's 22 seconds, leaving time for the
    // offline sources after a failure.
    std::chrono::milliseconds timeout{8000};

    bool isConfigured() const { return endpoint.isValid() && !endpoint.isEmpty(); }

    // QUIVERA_ONLINE_DICTIONARY_URL when it is an absolute http(s) address;
    // QUIVERA_ONLINE_DICTIONARY_LABEL and _ATTRIBUTION name it (by default
    // "在线词典" and the address's host).
    static OnlineDictionaryConfig fromEnvironment();
};

namespace OnlineDictionary {

// {meaning, sourceLabel, sourceAttribution} for a word, or null when no
// source knows more than the entry shows: the configured HTTP source when it
// answers, else WordNet's glosses, else ECDICT's English definition. Throws
// MethodError "cancelled" when `stop` is requested.
J define(const Dictionary &dictionary, const OnlineDictionaryConfig &config, const QString &word,
         std::stop_token stop);

// The offline part alone.
J defineOffline(const Dictionary &dictionary, const QString &word);

} // namespace OnlineDictionary
