#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The handbook's own entries: the common prefixes, roots and suffixes a
// learner meets first, with Chinese meanings, roles and memory tips written
// for this dictionary. The word-root data of the dictionary has English
// glosses only; these entries give the Chinese the screens show.
namespace MorphemeCatalog {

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
    // Common words built on it.
    QStringList examples;

    // "prefix-un", "root-spect": stable across builds.
    QString id;
};

const QList<Entry> &entries();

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
