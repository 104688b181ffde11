#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The handbook's own entries: the common prefixes, roots and suffixes a
// learner meets first, with Chinese meanings, roles and memory tips written
// for this dictionary. The word-root data of the dictionary has English
// glosses only; these entries give the Chinese the screens show.
namespace MorphemeCatalog {

// Which sense of a spelling a word takes when no cue in its meaning says:
// any word, a word whose rest is a word itself ("un" + "do"), one whose
// rest is not ("re" + "ject"), or none.
enum class Fallback { Always, FreeRest, BoundRest, Never };

struct Entry
{
    // "prefix", "suffix" or "root".
    QString category;
    // As shown: "un-", "-ness", "spect".
    QString form;
    // Every spelling met in words, bare of hyphens, the main one first
    // ("in", "im", "il", "ir").
    QStringList spellings;
    QString meaning;
    // "前缀", "否定前缀", "数词前缀", "词根", "名词后缀", "形容词后缀" …
    QString role;
    // The handbook's group: "否定与反向", "方向与时间", "数量与程度",
    // "其他前缀", the suffix's role, or "核心词根".
    QString group;
    QString tip;
    bool starter = false;
    // Common words built on it; they take this sense of the spelling.
    QStringList examples;
    // Of a spelling with several senses (in-: 不 / 向内): what in a word's
    // Chinese meaning shows this one, and when it is taken without a cue.
    QStringList cues;
    Fallback fallback = Fallback::Always;
    // Not taken before a commoner word of the word's own kind: dis- of
    // "disconnect" undoes "connect", it does not part it.
    bool boundOnly = false;

    // "prefix-un", "root-spect": stable across builds.
    QString id;
};

const QList<Entry> &entries();

// Roots a learner meets that the handbook leaves out, with their Chinese
// and the words that seed their families.
struct Root
{
    QStringList spellings;
    QString meaning;
    QStringList examples;
};

const QList<Root> &commonRoots();

struct Lesson
{
    QString stepTag;
    QString title;
    QString summary;
    QStringList points;
    // Words the lesson takes apart.
    QStringList demos;
};

const QList<Lesson> &lessons();

} // namespace MorphemeCatalog
